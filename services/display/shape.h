// The frame at the colour monitor's 4:3 shape, for pictures made outside a
// window (recordings): a scan line is 2.4 times as tall as a pixel of the
// 640-wide modes is wide, so the 704 x 240 frame is shown as 704 x 576.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "display/display.h"

namespace cga {

inline constexpr int kShapeWidth = 704;
inline constexpr int kShapeHeight = 576;

// Sharp scaling, as the window shows the frame: enlarged by whole numbers
// with nearest-neighbour to at least `width` x `height`, then reduced with a
// linear filter, which blends only on the seams between two frame pixels.
// With `blend` false each seam takes the nearer of its two colours instead,
// so that the picture keeps the adapter's 16 colours (for a GIF's palette).
// `out` gets `width` x `height` pixels, 0xRRGGBB.
void sharp_scale(const Frame& frame, int width, int height, bool blend, std::vector<uint32_t>& out);

// The same, kept up to date frame after frame: only the output rows that
// show the frame rows that changed are made again.
class ShapeScaler {
 public:
  ShapeScaler(int width, int height, bool blend);
  // Frame rows `first` to `last` changed (the first update takes all rows);
  // returns the output rows made again, first and last.
  std::pair<int, int> update(const Frame& frame, int first, int last);
  const std::vector<uint32_t>& pixels() const { return out_; }

 private:
  struct Tap {
    int a = 0, b = 0;     // frame pixels
    uint32_t weight = 0;  // of b, in 256ths
  };
  static std::vector<Tap> taps(int picture, int frame, bool blend);

  int width_, height_;
  std::vector<Tap> across_, down_;
  std::vector<uint32_t> rows_;  // each frame row scaled across
  std::vector<uint32_t> out_;
  bool fresh_ = true;
};

}  // namespace cga
