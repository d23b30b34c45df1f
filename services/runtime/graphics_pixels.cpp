// SPDX-License-Identifier: GPL-2.0-or-later
// The canvas over video memory, the argument rules that every graphics
// service shares, and `read_pixel`.
#include <algorithm>
#include <cmath>

#include "runtime/graphics.h"

namespace cga {

// Pixel access to video memory in the two graphics layouts: 320 pixels across at two bits each in
// mode 1, otherwise 640 at one bit. Text mode throws before a canvas exists. Drawing works through
// a canvas, by clipped horizontal runs or by single plotted pixels along a segment, while
// `read_pixel` builds its own canvas on each call.
Canvas Canvas::of(Runtime& rt, const char* service) {
  const int mode = rt.text().mode;
  if (mode == 0) throw ServiceError(service, "needs a graphics screen (mode 1 or 2), not the text screen");
  return mode == 1 ? Canvas(rt.machine().video(), 320, 2) : Canvas(rt.machine().video(), 640, 1);
}

// Both ends are inclusive and may come in either order. The colour must already fit the pixel
// width, since the pattern ORs it in unmasked.
void Canvas::span(int x0, int x1, int y, int colour) {
  if (y < 0 || y >= height_) return;
  if (x0 > x1) std::swap(x0, x1);
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_ - 1);
  if (x0 > x1) return;
  const int per_byte = 8 / bits_;
  // Whole bytes in the middle at once: a pattern of the colour in every pixel.
  uint8_t pattern = 0;
  for (int p = 0; p < per_byte; ++p) pattern = static_cast<uint8_t>((pattern << bits_) | colour);
  int x = x0;
  for (; x <= x1 && x % per_byte != 0; ++x) put(x, y, colour);
  // At two bits, x 3 to 12 puts pixel 3, fills two bytes for 4 to 11, then puts 12.
  const int whole = (x1 + 1 - x) / per_byte;
  if (whole > 0) {
    uint8_t* bytes = video_->memory.span(static_cast<size_t>(VideoAdapter::graphics_row_offset(y) + x / per_byte),
                                         static_cast<size_t>(whole));
    std::fill_n(bytes, whole, pattern);
    x += whole * per_byte;
  }
  for (; x <= x1; ++x) put(x, y, colour);
}

// `out` needs room for 80 * per_byte entries; the leftmost pixel sits in the highest bits.
void Canvas::unpack_row(int y, uint8_t* out) const {
  const uint8_t* row = memory() + VideoAdapter::graphics_row_offset(y);
  const int per_byte = 8 / bits_;
  const int mask = max_colour();
  for (int b = 0; b < 80; ++b) {
    const uint8_t byte = row[b];
    for (int p = 0; p < per_byte; ++p) *out++ = static_cast<uint8_t>((byte >> (8 - bits_ * (p + 1))) & mask);
  }
}

// An omitted colour and -1 both select the highest colour.
int Canvas::colour_argument(const char* service, const char* what, const Arg& colour) const {
  if (!colour) return max_colour();
  const int c = whole_argument(service, what, *colour, -1, max_colour());
  return c == -1 ? max_colour() : c;
}

int coordinate_argument(const char* service, const char* what, float value) {
  return whole_argument(service, what, value, -32768, 32767);
}

void draw_segment(Canvas& canvas, int x0, int y0, int x1, int y1, int colour) {
  // Bresenham, one pixel per step of the longer axis: the line has no gaps.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    canvas.plot(x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    // Both tests use this one value, so a step can be diagonal: (0,0) to (3,1) plots (0,0), (1,0),
    // (2,1), (3,1).
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

float read_pixel(float x, float y) {
  Runtime& rt = Runtime::enter();
  const Canvas canvas = Canvas::of(rt, "read_pixel");
  // NaN fails every comparison below and would reach the integer casts.
  if (std::isnan(x) || std::isnan(y)) throw ServiceError("read_pixel", "a coordinate is not a number");
  // Any point off the screen reads as -1, however far off.
  const double px = std::round(static_cast<double>(x));
  const double py = std::round(static_cast<double>(y));
  // Compared as doubles, because casting a huge value to int is undefined.
  if (px < 0 || py < 0 || px >= canvas.width() || py >= canvas.height()) return -1;
  return static_cast<float>(canvas.get(static_cast<int>(px), static_cast<int>(py)));
}

}  // namespace cga
