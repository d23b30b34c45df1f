// SPDX-License-Identifier: GPL-2.0-or-later
// The window and the terminal front-ends live in modules beside the
// programs, in <folder of the executable>/../lib/cga-programs/ (build/lib/
// in the build tree, PREFIX/lib/ installed), opened only when one is chosen.
// A front-end that was not built answers that it is not available.
#include <stdexcept>

#include "modules/program_module.h"
#include "runner/frontend_module.h"

namespace cga {

#if defined(CGA_HAVE_WINDOW) || defined(CGA_HAVE_TERMINAL)
namespace {

// The front-end's module (dlopen counts the openings).
const FrontendModule& open_module(const char* name) {
  const std::string file = std::string(name) + ".so";
  std::string error;
  using Entry = const FrontendModule* (*)();
  const auto entry = reinterpret_cast<Entry>(module_entry(file.c_str(), kFrontendModuleEntry, error));
  if (entry == nullptr) throw std::runtime_error(std::string("cannot load the ") + name + " front-end: " + error);
  const FrontendModule* module = entry();
  const FrontendModule expected = frontend_module(nullptr, nullptr);
  if (module == nullptr || module->options_size != expected.options_size ||
      module->machine_size != expected.machine_size || module->run_end_size != expected.run_end_size)
    throw std::runtime_error(std::string("cannot load the ") + name + " front-end: " + file +
                             " is not a module of this build");
  return *module;
}

}  // namespace
#endif

#ifdef CGA_HAVE_WINDOW
bool window_frontend_available() { return true; }
std::unique_ptr<Frontend> make_window_frontend(const Options& options, const std::string& title) {
  return open_module("window").make(options, title);
}
#else
bool window_frontend_available() { return false; }
std::unique_ptr<Frontend> make_window_frontend(const Options&, const std::string&) {
  throw std::runtime_error("this build has no window front-end (built without SDL2)");
}
#endif

#ifdef CGA_HAVE_TERMINAL
// Whether it can run here is the module's to say; asked only when the
// terminals are there, so a run elsewhere loads nothing.
bool terminal_frontend_available() {
  try {
    return open_module("terminal").available();
  } catch (const std::exception&) {
    // Chosen with --frontend terminal, the factory says why.
    return true;
  }
}
std::unique_ptr<Frontend> make_terminal_frontend(const Options& options, const std::string& title) {
  return open_module("terminal").make(options, title);
}
#else
bool terminal_frontend_available() { return false; }
std::unique_ptr<Frontend> make_terminal_frontend(const Options&, const std::string&) {
  throw std::runtime_error("this build has no terminal front-end (built without libchafa and libtermkey)");
}
#endif

#ifndef CGA_HAVE_BROWSER
bool browser_frontend_available() { return false; }
std::unique_ptr<Frontend> make_browser_frontend(const Options&) {
  throw std::runtime_error("the browser front-end is only in the web build (tools/site.sh)");
}
#endif

}  // namespace cga
