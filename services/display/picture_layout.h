// SPDX-License-Identifier: GPL-2.0-or-later
// Where the picture goes in an output of any size (a window, a canvas, a
// screenshot), and how it is scaled to get there.
//
// The 704 x 240 frame is shown with the shape of 704 x 576: a scan line is
// 2.4 times as tall as a pixel of the 640-wide modes is wide, the 4:3 shape
// of the CGA's monitor (facts sheet §6).
#pragma once

#include "display/shape.h"

namespace cga {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The picture's place in an output of `out` pixels: the largest rectangle
// of the monitor's shape that fits, centred, black bars around it.
//
// Sharp scaling (the "sharp-bilinear" way, shape.h): the frame is first
// enlarged by whole numbers, `prescale_x` and `prescale_y`, with
// nearest-neighbour, to at least the picture's size, then reduced to the
// picture's size with a linear filter. The reduction blends only the one
// source pixel on each seam between two frame pixels; where the scale in a
// direction is a whole number it reduces nothing and that direction stays
// exactly nearest-neighbour.
struct Layout {
  int x = 0, y = 0, width = 0, height = 0;  // the picture, in output pixels
  int prescale_x = 1, prescale_y = 1;
  bool exact() const { return width == Frame::kWidth * prescale_x && height == Frame::kHeight * prescale_y; }
};

Layout fit_picture(Size out);

// The largest size of the monitor's shape within `box` (0 x 0 for an empty box).
Size fit_shape(Size box);

}  // namespace cga
