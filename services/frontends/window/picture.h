// SPDX-License-Identifier: GPL-2.0-or-later
// The window and what it shows: the frame, sharp at every size, in the
// monitor's shape, black around it (the scaling is described in layout.h).
//
// Two ways to draw it: with a graphics card, through SDL's renderer (the
// enlarging and the linear reduction are the card's); without one (a
// software OpenGL such as llvmpipe, or none), on the processor into the
// window's surface, only where the frame changed (sharp_scale.h). The
// environment variable CGA_WINDOW_RENDER=gpu or cpu chooses by hand.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "display/sharp_scale.h"
#include "frontends/window/layout.h"
#include "frontends/window/overlay.h"

namespace cga::window {

class Picture {
 public:
  // Opens the window (SDL's video must be initialised); throws
  // std::runtime_error with a one-line message when it cannot.
  Picture(const std::string& title, Size size);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Shows a frame; false if it is the one shown already. Rows outside
  // `may_differ` are known to be as in the frame shown before.
  bool show(const Frame& frame, Rows may_differ = {});
  // Draws the last frame again (the window was resized or uncovered).
  void redraw();
  void toggle_fullscreen();
  bool fullscreen() const;
  // What goes over the picture (empty: nothing); drawn at once.
  void set_overlay(OverlayImage overlay);
  // The window's size in output pixels (the drawable's, which can differ from
  // its size in screen coordinates on high-density screens).
  Size output_size() const;
  void set_title(const std::string& title);
  void hide();
  Uint32 window_id() const { return SDL_GetWindowID(window_); }
  SDL_Window* window() const { return window_; }
  // "gpu (opengl)", "cpu": how it draws, for the figures of CGA_WINDOW_STATS.
  const std::string& how() const { return how_; }

 private:
  void open_window(const std::string& title, Size size);
  bool start_renderer(bool even_in_software);
  void draw();
  bool draw_on_cpu(const std::vector<uint32_t>& frame, bool whole, Rows may_differ = {});
  SDL_Texture* enlarged_texture(int factor_x, int factor_y);
  void enlarge_on_cpu(int factor_x, int factor_y);
  void overlay_on_cpu(SDL_Surface* surface);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;     // 704 x 240, nearest-neighbour
  SDL_Texture* enlarged_ = nullptr;  // the frame times whole factors, filtered linearly
  int enlarged_x_ = 0, enlarged_y_ = 0;
  bool render_targets_ = true;       // else the enlarging is done here, on the CPU
  int max_texture_width_ = 0, max_texture_height_ = 0;
  std::vector<uint32_t> pixels_;     // the last frame, 0xRRGGBB (the renderer's; the scaler keeps its own)
  std::vector<uint32_t> cpu_enlarged_;
  bool have_frame_ = false;
  SharpScaler scaler_;               // without a renderer
  OverlayImage overlay_;
  SDL_Texture* overlay_texture_ = nullptr;
  bool overlay_stale_ = false;       // the texture is not yet the overlay's
  std::vector<uint32_t> blended_;    // the overlay over the picture, on the processor
  // The window's place before full screen, restored after it; and whether
  // full screen was made by hand (no window manager to do it).
  SDL_Rect windowed_{};
  bool manual_fullscreen_ = false;
  std::string how_;
};

}  // namespace cga::window
