// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/picture_layout.h"

#include <algorithm>
#include <cmath>

namespace cga {

namespace {

// The smallest whole factor that takes `from` to at least `to`.
int whole_factor(int to, int from) { return std::max(1, (to + from - 1) / from); }

}  // namespace

Size fit_shape(Size box) {
  if (box.width <= 0 || box.height <= 0) return {0, 0};
  // Compare in integers: width / height against 704 / 576.
  if (static_cast<long long>(box.width) * kShapeHeight <= static_cast<long long>(box.height) * kShapeWidth) {
    const auto h = static_cast<int>(std::lround(static_cast<double>(box.width) * kShapeHeight / kShapeWidth));
    return {box.width, std::clamp(h, 1, box.height)};
  }
  // The height is the limit here: a 640 x 480 box gives 480 * 704 / 576 = 586.67, rounded to a
  // width of 587.
  const auto w = static_cast<int>(std::lround(static_cast<double>(box.height) * kShapeWidth / kShapeHeight));
  return {std::clamp(w, 1, box.width), box.height};
}

Layout fit_picture(Size out) {
  const Size picture = fit_shape(out);
  Layout layout;
  layout.width = picture.width;
  layout.height = picture.height;
  // Halving drops the remainder, so an odd spare pixel goes to the right or bottom bar: (640 -
  // 587) / 2 is 26, leaving 27 on the right.
  layout.x = (out.width - picture.width) / 2;
  layout.y = (out.height - picture.height) / 2;
  // For a 587 x 480 picture the factors are 1 and 2. An empty picture still gets 1, the least
  // whole_factor returns.
  layout.prescale_x = whole_factor(picture.width, Frame::kWidth);
  layout.prescale_y = whole_factor(picture.height, Frame::kHeight);
  return layout;
}

}  // namespace cga
