// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/sharp_scale.h"

#include <algorithm>

namespace cga {

// Keeps a scaled picture, centred on nothing but the layout's own offsets, in step with the frames
// it is given. Each update compares the new frame with the copy of the last one, narrows the
// change to a box of rows and columns, remakes the picture rows showing it and returns the
// matching box of the output. A resize replaces the scaler and so loses its rows, which is why the
// next update skips the comparison and takes the whole frame.
void SharpScaler::resize(Size out) {
  size_ = {std::max(out.width, 0), std::max(out.height, 0)};
  layout_ = fit_picture(size_);
  scale_ = SharpScale(layout_.width, layout_.height, true);
  out_.assign(static_cast<size_t>(size_.width) * size_.height, 0);  // the bars stay black
  redo_all_ = true;
}

Rows Rows::joined(const Rows& other) const {
  // Without these checks an empty range such as 5 to 4 would stretch 10 to 12 into 5 to 12.
  if (empty()) return other;
  if (other.empty()) return *this;
  return {std::min(first, other.first), std::max(last, other.last)};
}

Rect SharpScaler::update(const std::vector<uint32_t>& frame, Rows may_differ) {
  if (layout_.width <= 0 || layout_.height <= 0) {
    frame_ = frame;
    return {};
  }
  // The frame rows and columns that changed.
  int top = 0, bottom = Frame::kHeight - 1, left = 0, right = Frame::kWidth - 1;
  if (!redo_all_) {
    // The bounds start inside out, so bottom is still -1 if no row differs.
    top = Frame::kHeight;
    bottom = -1;
    left = Frame::kWidth;
    right = -1;
    for (int y = std::max(may_differ.first, 0); y <= std::min(may_differ.last, Frame::kHeight - 1); ++y) {
      const size_t row = static_cast<size_t>(y) * Frame::kWidth;
      if (std::equal(frame.begin() + static_cast<long>(row), frame.begin() + static_cast<long>(row + Frame::kWidth),
                     frame_.begin() + static_cast<long>(row)))
        continue;
      top = std::min(top, y);
      bottom = y;
      for (int x = 0; x < Frame::kWidth; ++x) {
        if (frame[row + static_cast<size_t>(x)] == frame_[row + static_cast<size_t>(x)]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (bottom < 0) return {};
  }
  // A caller may hand back frame() itself, and copying a range onto itself is not allowed for
  // std::copy.
  if (&frame != &frame_)
    std::copy(frame.begin() + static_cast<long>(top) * Frame::kWidth,
              frame.begin() + static_cast<long>(bottom + 1) * Frame::kWidth,
              frame_.begin() + static_cast<long>(top) * Frame::kWidth);
  for (int row = top; row <= bottom; ++row)
    scale_.take_row(row, frame_.data() + static_cast<size_t>(row) * Frame::kWidth);
  // Output rows and columns that show any of them.
  int first_y = layout_.height, last_y = -1;
  for (int y = 0; y < layout_.height; ++y) {
    if (!scale_.row_shows(y, top, bottom)) continue;
    scale_.make_row(y, out_.data() + static_cast<size_t>(layout_.y + y) * size_.width + layout_.x);
    first_y = std::min(first_y, y);
    last_y = y;
  }
  // Rows are remade at full width; the columns only narrow the box returned.
  int first_x = layout_.width, last_x = -1;
  for (int x = 0; x < layout_.width; ++x) {
    if (!scale_.column_shows(x, left, right)) continue;
    first_x = std::min(first_x, x);
    last_x = x;
  }
  if (redo_all_) {
    redo_all_ = false;
    return {0, 0, size_.width, size_.height};
  }
  // A picture smaller than the frame can miss a change: at 80 rows from 240, row 0 samples frame
  // rows 1 and 2, so frame row 0 shows nowhere.
  if (last_y < 0 || last_x < 0) return {};
  return {layout_.x + first_x, layout_.y + first_y, last_x - first_x + 1, last_y - first_y + 1};
}

}  // namespace cga
