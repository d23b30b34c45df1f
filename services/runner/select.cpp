// The window and the terminal front-ends live in modules beside the
// programs, in <folder of the executable>/../lib/cga-programs/ (build/lib/
// in the build tree, PREFIX/lib/ installed), opened only when one is chosen.
// A front-end that was not built answers that it is not available.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "runner/frontend_module.h"

namespace cga {

namespace {

std::string module_path(const char* name) {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) throw std::runtime_error(std::string("cannot find the ") + name + " front-end: " + std::strerror(errno));
  exe[n] = '\0';
  const std::filesystem::path bin = std::filesystem::path(exe).parent_path();
  return (bin.parent_path() / "lib" / "cga-programs" / (std::string(name) + ".so")).string();
}

// Opens the module once (dlopen counts the openings; it is never closed,
// since its code runs until the end of the process).
const FrontendModule& open_module(const char* name) {
  const std::string path = module_path(name);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw std::runtime_error(std::string("cannot load the ") + name + " front-end: " + (why ? why : path));
  }
  using Entry = const FrontendModule* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kFrontendModuleEntry));
  const FrontendModule* module = entry != nullptr ? entry() : nullptr;
  const FrontendModule expected = frontend_module(nullptr, nullptr);
  if (module == nullptr || module->options_size != expected.options_size ||
      module->machine_size != expected.machine_size || module->run_end_size != expected.run_end_size)
    throw std::runtime_error(std::string("cannot load the ") + name + " front-end: " + path +
                             " is not a module of this build");
  return *module;
}

}  // namespace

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
