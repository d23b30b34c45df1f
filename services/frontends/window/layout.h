// SPDX-License-Identifier: GPL-2.0-or-later
// The window's size: its first size and its fit on the desktop. Where the
// picture goes inside it is display/picture_layout.h, shared with the
// browser and the screenshots.
#pragma once

#include <optional>

#include "display/picture_layout.h"

namespace cga::window {

inline constexpr int kFrameWidth = Frame::kWidth;
inline constexpr int kFrameHeight = Frame::kHeight;
using cga::kShapeHeight;  // the frame's shape on the monitor
using cga::kShapeWidth;
using cga::fit_picture;
using cga::Layout;
using cga::Size;

// The smallest window: a quarter of 704 x 576 each way.
inline constexpr Size kSmallestWindow{kShapeWidth / 4, kShapeHeight / 4};
// The largest window asked for before it is fitted to the desktop: beyond
// any screen, and within what an int holds however large --scale is.
inline constexpr int kLargestWindowSide = 1 << 16;

// The window's first size: `scale` times 704 by 576 if given (kept between
// the smallest and the largest window), else the largest of the monitor's
// shape that fits in 80% of the desktop's usable area.
Size initial_window_size(std::optional<double> scale, Size desktop);

// Room left on the desktop for a window manager's title bar and frame.
inline constexpr int kFrameRoomX = 16;
inline constexpr int kFrameRoomY = 64;
// `wanted` where it fits the desktop's usable area with that room, else the
// largest size of the monitor's shape that does (a --scale too large for
// the desktop would put the title bar out of reach).
Size fit_on_desktop(Size wanted, Size usable);

}  // namespace cga::window
