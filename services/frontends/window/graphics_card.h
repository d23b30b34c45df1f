// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the desktop draws OpenGL with a graphics card, told without
// opening OpenGL: opening it on a software rasteriser (Mesa's llvmpipe) only
// to learn that costs about 100 ms and leaves a thread for every core.
#pragma once

#include <SDL.h>

namespace cga::window {

enum class GraphicsCard { present, absent, unknown };

// On X11, from the extensions the X server offers: OpenGL reaches a graphics
// card only through direct rendering (DRI3 or DRI2, or NVIDIA's own GLX);
// a server without them (Xvfb, most VNC servers, a plain framebuffer) draws
// OpenGL in software. Elsewhere `unknown`: the renderer itself must tell.
GraphicsCard graphics_card(SDL_Window* window);

}  // namespace cga::window
