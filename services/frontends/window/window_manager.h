// Whether a window manager looks after the window: full screen is its to
// give, and without one (a bare X server) SDL's request goes unanswered.
#pragma once

#include <SDL.h>

namespace cga::window {

// True where one runs, and wherever it cannot be told (not X11, or built
// without Xlib): there the desktop's own full screen is used.
bool window_manager_present(SDL_Window* window);

}  // namespace cga::window
