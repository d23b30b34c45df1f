// Sharp-bilinear scaling on the processor, for desktops without a graphics
// card's help: the same picture as the enlarge-then-reduce of layout.h,
// computed directly (display/shape.h's rule), placed in the window with its
// black bars, and redone only where the frame changed, so that a blinking
// cursor costs a few rows and not the window.
#pragma once

#include <cstdint>
#include <vector>

#include "display/shape.h"
#include "frontends/window/layout.h"

namespace cga::window {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Frame rows first to last (inclusive); first > last is none.
struct Rows {
  int first = 0, last = kFrameHeight - 1;
  bool empty() const { return first > last; }
  static Rows none() { return {kFrameHeight, -1}; }
  Rows joined(const Rows& other) const;
};

class SharpScaler {
 public:
  // The window's size in pixels; everything is redone at the next update.
  void resize(Size out);
  // Takes a frame of 704 x 240 pixels (0xRRGGBB); returns the part of the
  // window that changed (empty if nothing did). Rows outside `may_differ`
  // are known to be as last taken and are not compared.
  Rect update(const std::vector<uint32_t>& frame, Rows may_differ = {});
  // The whole window, black bars included, 0xRRGGBB, `size().width` a row.
  const std::vector<uint32_t>& pixels() const { return out_; }
  // The frame last taken (black before the first).
  const std::vector<uint32_t>& frame() const { return frame_; }
  Size size() const { return size_; }

 private:
  Size size_;
  Layout layout_;
  SharpScale scale_;  // the picture, without the bars
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(static_cast<size_t>(kFrameWidth) * kFrameHeight);  // the last taken
  std::vector<uint32_t> out_;
  bool redo_all_ = true;
};

}  // namespace cga::window
