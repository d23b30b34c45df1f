// SPDX-License-Identifier: GPL-2.0-or-later
// The frame at the colour monitor's 4:3 shape, for every picture of it
// (the window, the browser, screenshots, recordings): a scan line is 2.4
// times as tall as a pixel of the 640-wide modes is wide, so the 704 x 240
// frame is shown as 704 x 576.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "display/display.h"

namespace cga {

inline constexpr int kShapeWidth = 704;
inline constexpr int kShapeHeight = 576;

// Sharp scaling (the "sharp-bilinear" way) to a picture of `width` x
// `height`: the frame is enlarged by whole numbers with nearest-neighbour to
// at least that size, then reduced with a linear filter, which blends only on
// the seams between two frame pixels; where the scale in a direction is a
// whole number that direction stays exactly nearest-neighbour. With `blend`
// false each seam takes the nearer of its two colours instead, so that the
// picture keeps the adapter's 16 colours (for a GIF's palette).
//
// Made a row at a time, so that a picture is redone only where the frame
// changed: frame rows are scaled across as they are taken, and each picture
// row is made from the one or two of them it shows.
class SharpScale {
 public:
  SharpScale() = default;  // a picture of nothing
  SharpScale(int width, int height, bool blend);
  int width() const { return width_; }
  int height() const { return height_; }

  // Takes frame row `row` (Frame::kWidth pixels, 0xRRGGBB).
  void take_row(int row, const uint32_t* pixels);
  // Whether picture row `y` (column `x`) shows any of frame rows (columns)
  // `first` to `last`.
  bool row_shows(int y, int first, int last) const { return down_[static_cast<size_t>(y)].shows(first, last); }
  bool column_shows(int x, int first, int last) const { return across_[static_cast<size_t>(x)].shows(first, last); }
  // Makes picture row `y` from the rows taken: `width()` pixels at `out`.
  void make_row(int y, uint32_t* out) const;

 private:
  // One picture pixel in one direction: a blend of frame pixels `a` and `b`,
  // `weight` / 256 of `b` (0 where it is `a` alone).
  struct Tap {
    int a = 0, b = 0;
    uint32_t weight = 0;
    bool shows(int first, int last) const { return b >= first && a <= last; }
  };
  static std::vector<Tap> taps(int picture, int frame, bool blend);

  int width_ = 0, height_ = 0;
  std::vector<Tap> across_, down_;
  std::vector<uint32_t> rows_;  // each frame row scaled across: Frame::kHeight rows of `width_`
};

// The whole frame sharply scaled: `out` gets `width` x `height` pixels.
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
  SharpScale scale_;
  std::vector<uint32_t> out_;
  bool fresh_ = true;
};

}  // namespace cga
