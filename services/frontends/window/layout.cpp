// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/layout.h"

#include <algorithm>
#include <cmath>

namespace cga::window {

Size initial_window_size(std::optional<double> scale, Size desktop) {
  if (scale) {
    // Clamped as a double: 1e7 times 704 is beyond an int, and converting
    // it first gave a window one pixel wide.
    const double factor =
        std::clamp(*scale, static_cast<double>(kSmallestWindow.width) / kShapeWidth,
                   static_cast<double>(kLargestWindowSide) / kShapeWidth);
    // One factor for both sides keeps the shape, so limiting the width limits the height as well:
    // a scale of 0.1 is raised to 0.25 and gives 176 x 144.
    return {static_cast<int>(std::lround(factor * kShapeWidth)), static_cast<int>(std::lround(factor * kShapeHeight))};
  }
  if (desktop.width <= 0 || desktop.height <= 0) return {kShapeWidth, kShapeHeight};
  const Size box{static_cast<int>(desktop.width * 0.8), static_cast<int>(desktop.height * 0.8)};
  const Size fitted = fit_shape(box);
  // On a desktop one pixel wide or high the 80% truncates to 0, and the fit may come out empty.
  return fitted.width > 0 ? fitted : Size{kShapeWidth, kShapeHeight};
}

Size fit_on_desktop(Size wanted, Size usable) {
  if (usable.width <= 0 || usable.height <= 0) return wanted;
  // At least 1, so that the factor stays above zero and the clamps below have a valid range.
  const Size room{std::max(usable.width - kFrameRoomX, 1), std::max(usable.height - kFrameRoomY, 1)};
  if (wanted.width <= room.width && wanted.height <= room.height) return wanted;
  // The tighter side decides: 1408 x 1152 on a usable 1920 x 1080 has room for 1904 x 1016, so the
  // factor is 1016 / 1152 and the result 1242 x 1016.
  const double factor = std::min(static_cast<double>(room.width) / wanted.width,
                                 static_cast<double>(room.height) / wanted.height);
  return {std::clamp(static_cast<int>(std::lround(wanted.width * factor)), 1, room.width),
          std::clamp(static_cast<int>(std::lround(wanted.height * factor)), 1, room.height)};
}

}  // namespace cga::window
