// SPDX-License-Identifier: GPL-2.0-or-later
// `draw_line`: a line between two corners, or the box they span, as an
// outline or filled. Everything is clipped to the screen.
#include <algorithm>

#include "runtime/graphics.h"

namespace cga {

void draw_line(float x1, float y1, float x2, float y2, Arg colour, LineForm form) {
  Runtime& rt = Runtime::enter();
  Canvas canvas = Canvas::of(rt, "draw_line");
  const int ax = coordinate_argument("draw_line", "x", x1);
  const int ay = coordinate_argument("draw_line", "y", y1);
  const int bx = coordinate_argument("draw_line", "x", x2);
  const int by = coordinate_argument("draw_line", "y", y2);
  const int c = canvas.colour_argument("draw_line", "colour", colour);
  // A line far off the screen would still be walked pixel by pixel; with
  // 16-bit ends that is at most 65536 steps, so no clipping of the line
  // itself is needed before drawing.
  const int left = std::min(ax, bx);
  const int right = std::max(ax, bx);
  const int top = std::min(ay, by);
  const int bottom = std::max(ay, by);
  switch (form) {
    case LineForm::line:
      draw_segment(canvas, ax, ay, bx, by, c);
      break;
    case LineForm::box:
      canvas.span(left, right, top, c);
      canvas.span(left, right, bottom, c);
      for (int y = std::max(top, 0); y <= std::min(bottom, canvas.height() - 1); ++y) {
        canvas.plot(left, y, c);
        canvas.plot(right, y, c);
      }
      break;
    case LineForm::filled_box:
      for (int y = std::max(top, 0); y <= std::min(bottom, canvas.height() - 1); ++y) canvas.span(left, right, y, c);
      break;
  }
}

}  // namespace cga
