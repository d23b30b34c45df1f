// Which front-ends this build has. A front-end that was not built answers
// that it is not available.
#include <stdexcept>

#include "runner/frontend.h"

namespace cga {

#ifndef CGA_HAVE_WINDOW
bool window_frontend_available() { return false; }
std::unique_ptr<Frontend> make_window_frontend(const Options&, const std::string&) {
  throw std::runtime_error("this build has no window front-end (SDL2 was not found)");
}
#endif

#ifndef CGA_HAVE_TERMINAL
bool terminal_frontend_available() { return false; }
std::unique_ptr<Frontend> make_terminal_frontend(const Options&, const std::string&) {
  throw std::runtime_error("this build has no terminal front-end (libchafa or libtermkey was not found)");
}
#endif

#ifndef CGA_HAVE_BROWSER
bool browser_frontend_available() { return false; }
std::unique_ptr<Frontend> make_browser_frontend(const Options&) {
  throw std::runtime_error("the browser front-end is only in the web build (tools/site.sh)");
}
#endif

}  // namespace cga
