// SPDX-License-Identifier: GPL-2.0-or-later
// The pixels of the two graphics modes, read and written in the adapter's own
// memory layout, for the graphics services (graphics_*.cpp).
//
//   graphics_pixels.cpp   Canvas, argument rules, read_pixel
//   graphics_line.cpp     draw_line: lines, outline and filled boxes
//   graphics_circle.cpp   draw_circle: ellipses and arcs
//   graphics_paint.cpp    paint: the scan-line fill
#pragma once

#include <cstdint>

#include "machine/video.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace cga {

class Canvas {
 public:
  // The screen of the current mode; a service called in the text mode fails.
  static Canvas of(Runtime& rt, const char* service);

  int width() const { return width_; }
  int height() const { return height_; }
  int bits() const { return bits_; }   // 2 in mode 1, 1 in mode 2
  int max_colour() const { return (1 << bits_) - 1; }
  bool on_screen(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }

  int get(int x, int y) const { return video_->pixel(x, y, bits_); }
  void put(int x, int y, int colour) { video_->set_pixel(x, y, bits_, colour); }
  // Both clip: what lies off the screen is dropped.
  void plot(int x, int y, int colour) {
    if (on_screen(x, y)) put(x, y, colour);
  }
  void span(int x0, int x1, int y, int colour);  // x0..x1 inclusive, either order
  // The pixels of row y, a byte each, into `out` (width() bytes).
  void unpack_row(int y, uint8_t* out) const;
  // Row y's 80 bytes in the adapter's layout; `row_for_write` counts only
  // bytes first..first + count - 1 as written (write them before time moves).
  const uint8_t* row(int y) const { return memory() + VideoAdapter::graphics_row_offset(y); }
  uint8_t* row_for_write(int y, int first, int count) {
    return video_->memory.span(static_cast<size_t>(VideoAdapter::graphics_row_offset(y) + first), static_cast<size_t>(count));
  }

  // A colour argument: left out (or -1) is the mode's drawing colour, 3 or 1.
  int colour_argument(const char* service, const char* what, const Arg& colour) const;

 private:
  Canvas(VideoAdapter& video, int width, int bits) : video_(&video), width_(width), bits_(bits) {}
  const uint8_t* memory() const { return video_->memory.bytes().data(); }

  VideoAdapter* video_;
  int width_;
  int height_ = 200;
  int bits_;
};

// Graphics coordinates: the nearest whole pixel, within the 16-bit range the
// services take; anything beyond ends the program with a report.
int coordinate_argument(const char* service, const char* what, float value);

// Lines for the circle's radii and the line service, clipped per pixel.
void draw_segment(Canvas& canvas, int x0, int y0, int x1, int y1, int colour);

}  // namespace cga
