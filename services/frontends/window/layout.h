// Where the picture goes in the window, and how it is scaled to get there.
//
// The 704 x 240 frame is shown with the shape of 704 x 576: a scan line is
// 2.4 times as tall as a pixel of the 640-wide modes is wide, the 4:3 shape
// of the CGA's monitor (facts sheet §6).
#pragma once

#include <optional>

#include "display/shape.h"

namespace cga::window {

inline constexpr int kFrameWidth = Frame::kWidth;
inline constexpr int kFrameHeight = Frame::kHeight;
using cga::kShapeHeight;  // the frame's shape on the monitor
using cga::kShapeWidth;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The picture's place in a window of `out` pixels: the largest rectangle of
// the monitor's shape that fits, centred, black bars around it.
//
// Sharp scaling (the "sharp-bilinear" way, display/shape.h): the frame is
// first enlarged by whole numbers, `prescale_x` and `prescale_y`, with
// nearest-neighbour, to at least the picture's size, then reduced to the
// picture's size with a linear filter. The reduction blends only the one
// source pixel on each seam between two frame pixels; where the scale in a
// direction is a whole number it reduces nothing and that direction stays
// exactly nearest-neighbour.
struct Layout {
  int x = 0, y = 0, width = 0, height = 0;  // the picture, in output pixels
  int prescale_x = 1, prescale_y = 1;
  bool exact() const { return width == kFrameWidth * prescale_x && height == kFrameHeight * prescale_y; }
};

Layout fit_picture(Size out);

// The window's first size: `scale` times 704 by 576 if given, else the
// largest of the monitor's shape that fits in 80% of the desktop's usable area.
Size initial_window_size(std::optional<double> scale, Size desktop);

// Room left on the desktop for a window manager's title bar and frame.
inline constexpr int kFrameRoomX = 16;
inline constexpr int kFrameRoomY = 64;
// `wanted` where it fits the desktop's usable area with that room, else the
// largest size of the monitor's shape that does (a --scale too large for
// the desktop would put the title bar out of reach).
Size fit_on_desktop(Size wanted, Size usable);

}  // namespace cga::window
