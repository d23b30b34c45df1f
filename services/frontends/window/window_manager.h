// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a window manager looks after the window: full screen is its to
// give, and without one (a bare X server) SDL's request goes unanswered.
#pragma once

#include <SDL.h>

namespace cga::window {

// True where one runs, and wherever it cannot be told (not X11, or built
// without Xlib): there the desktop's own full screen is used.
bool window_manager_present(SDL_Window* window);

// The X connection under the window, watched: when it is lost (the server
// gone, xkill or `xdotool windowkill`), Xlib's default would exit(1) on the
// spot, losing the dumps; instead it is noted, and the run ends as for a
// close. Without Xlib nothing is watched.
void watch_display(SDL_Window* window);
bool display_lost();

}  // namespace cga::window
