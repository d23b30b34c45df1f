// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/graphics_card.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <initializer_list>

namespace cga::window {

GraphicsCard graphics_card(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return GraphicsCard::unknown;
  // SDL has loaded Xlib for its X11 driver; take its function from there
  // rather than link Xlib for one call.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return GraphicsCard::unknown;
  using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
  const auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  GraphicsCard answer = GraphicsCard::unknown;
  if (query != nullptr) {
    answer = GraphicsCard::absent;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0, event = 0, error = 0;
      if (query(info.info.x11.display, extension, &opcode, &event, &error)) answer = GraphicsCard::present;
    }
  }
  dlclose(xlib);
  return answer;
#else
  (void)window;
  return GraphicsCard::unknown;
#endif
}

}  // namespace cga::window
