// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/window_manager.h"

#include <SDL_syswm.h>

#if CGA_HAVE_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace cga::window {

namespace {

volatile bool g_display_lost = false;

#if CGA_HAVE_XLIB
// The connection is gone: noted, and no word (the run's end says it).
int on_io_error(Display*) {
  g_display_lost = true;
  return 0;
}
// Returning instead of exiting: Xlib calls on the dead display do nothing
// from now on, and the run's thread sees the loss at its next moment.
void on_io_error_exit(Display*, void*) { g_display_lost = true; }
#endif

}  // namespace

void watch_display(SDL_Window* window) {
#if CGA_HAVE_XLIB
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(&on_io_error);
  XSetIOErrorExitHandler(info.info.x11.display, &on_io_error_exit, nullptr);
#else
  (void)window;
#endif
}

bool display_lost() { return g_display_lost; }

bool window_manager_present(SDL_Window* window) {
#if CGA_HAVE_XLIB
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  // A running window manager (EWMH) names its check window on the root.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool present = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return present;
#else
  (void)window;
  return true;
#endif
}

}  // namespace cga::window
