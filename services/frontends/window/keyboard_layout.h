// SPDX-License-Identifier: GPL-2.0-or-later
// What the desktop's keyboard layout makes of right Alt: AltGr (German,
// French and most layouts beyond the US one) or Alt. SDL reports both as
// right Alt on X11, so the X server's own keymap is asked.
#pragma once

#include <SDL.h>

namespace cga::window {

// True where right Alt is AltGr (ISO_Level3_Shift or Mode_switch in the
// layout's group in force); false where it is Alt, and wherever it cannot be
// told (not X11, or built without Xlib).
bool right_alt_is_altgr(SDL_Window* window);

}  // namespace cga::window
