// SPDX-License-Identifier: GPL-2.0-or-later
// Sharp-bilinear scaling on the processor, for a window without a graphics
// card's help, the browser's canvas and the screenshots as seen: the same
// picture as the enlarge-then-reduce of picture_layout.h, computed directly
// (shape.h's rule), placed in the output with its black bars, and redone
// only where the frame changed, so that a blinking cursor costs a few rows
// and not the whole picture.
#pragma once

#include <cstdint>
#include <vector>

#include "display/shape.h"
#include "display/picture_layout.h"

namespace cga {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Frame rows first to last (inclusive); first > last is none.
struct Rows {
  int first = 0, last = Frame::kHeight - 1;
  bool empty() const { return first > last; }
  static Rows none() { return {Frame::kHeight, -1}; }
  Rows joined(const Rows& other) const;
};

class SharpScaler {
 public:
  // The output's size in pixels; everything is redone at the next update.
  void resize(Size out);
  // Takes a frame of 704 x 240 pixels (0xRRGGBB); returns the part of the
  // output that changed (empty if nothing did). Rows outside `may_differ`
  // are known to be as last taken and are not compared.
  Rect update(const std::vector<uint32_t>& frame, Rows may_differ = {});
  // The whole output, black bars included, 0xRRGGBB, `size().width` a row.
  const std::vector<uint32_t>& pixels() const { return out_; }
  // The frame last taken (black before the first).
  const std::vector<uint32_t>& frame() const { return frame_; }
  Size size() const { return size_; }

 private:
  Size size_;
  Layout layout_;
  SharpScale scale_;  // the picture, without the bars
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(static_cast<size_t>(Frame::kWidth) * Frame::kHeight);  // the last taken
  std::vector<uint32_t> out_;
  bool redo_all_ = true;
};

}  // namespace cga
