// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/keyboard_layout.h"

#include <SDL_syswm.h>

#include <cstring>

#if CGA_HAVE_XLIB
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace cga::window {

bool right_alt_is_altgr(SDL_Window* window) {
#if CGA_HAVE_XLIB
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  // The key named RALT in the keymap (the keycodes differ between the
  // server's keyboard drivers), and its first level in the group in force.
  XkbDescPtr keymap = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (keymap == nullptr) return false;
  bool altgr = false;
  if (XkbGetNames(display, XkbKeyNamesMask, keymap) == Success && keymap->names != nullptr &&
      keymap->names->keys != nullptr) {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    for (int code = keymap->min_key_code; code <= keymap->max_key_code; ++code) {
      if (std::strncmp(keymap->names->keys[code].name, "RALT", XkbKeyNameLength) != 0) continue;
      const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), state.group, 0);
      altgr = sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch;
      break;
    }
  }
  XkbFreeKeyboard(keymap, 0, True);
  return altgr;
#else
  (void)window;
  return false;
#endif
}

}  // namespace cga::window
