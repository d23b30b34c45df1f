// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/shape.h"

#include <algorithm>
#include <cmath>

namespace cga {

namespace {

// Scales a frame to a picture from tables, built once, of the one or two frame pixels each picture
// column and row samples. Frame rows are scaled across and kept, then picture rows are blended
// down from the kept ones, so a frame row must be taken before a picture row showing it is made.
// ShapeScaler keeps that order and repeats it only for the rows its caller names.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0 || a == b) return a;
  const uint32_t keep = 256 - weight;
  // Red and blue share one multiplication: the weights add up to 256, so the sum fits in 32 bits,
  // and the mask drops red's fraction from green's place.
  const uint32_t rb = (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
  const uint32_t g = (((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8) & 0x00FF00;
  return rb | g;
}

}  // namespace

// Output pixel i samples the enlarged frame at its middle with a linear
// filter, as a graphics card does: the two nearest enlarged pixels, which
// belong to two frame pixels only on a seam.
std::vector<SharpScale::Tap> SharpScale::taps(int picture, int frame, bool blend) {
  // Rounded up: 1000 columns from 704 give 2, so 1408 enlarged ones, and column 1 samples at
  // 1.612, between frame pixels 0 and 1 with weight 157.
  const int prescale = std::max(1, (picture + frame - 1) / frame);
  const int enlarged = frame * prescale;
  std::vector<Tap> out(static_cast<size_t>(std::max(picture, 0)));
  for (int i = 0; i < picture; ++i) {
    const double p = (i + 0.5) * enlarged / picture - 0.5;
    int t0 = static_cast<int>(std::floor(p));
    double f = p - t0;
    if (t0 < 0) {
      t0 = 0;
      f = 0;
    }
    // At a whole-number scale the last pixel falls exactly on enlarged - 1, and its right
    // neighbour would lie past the frame.
    const int t1 = std::min(t0 + 1, enlarged - 1);
    Tap& tap = out[static_cast<size_t>(i)];
    tap.a = std::min(t0, enlarged - 1) / prescale;
    tap.b = t1 / prescale;
    tap.weight = tap.a == tap.b ? 0 : static_cast<uint32_t>(std::lround(f * 256.0));
    // Unblended, the 157 above becomes frame pixel 1 alone.
    if (tap.weight == 256 || (!blend && tap.weight >= 128)) tap.a = tap.b;
    if (tap.a == tap.b || !blend) tap.weight = 0;
  }
  return out;
}

SharpScale::SharpScale(int width, int height, bool blend)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      across_(taps(width_, Frame::kWidth, blend)),
      down_(taps(height_, Frame::kHeight, blend)),
      rows_(static_cast<size_t>(width_) * Frame::kHeight) {}

void SharpScale::take_row(int row, const uint32_t* pixels) {
  uint32_t* scaled = rows_.data() + static_cast<size_t>(row) * width_;
  for (int x = 0; x < width_; ++x) {
    const Tap& t = across_[static_cast<size_t>(x)];
    scaled[x] = mix(pixels[t.a], pixels[t.b], t.weight);
  }
}

void SharpScale::make_row(int y, uint32_t* out) const {
  const Tap& t = down_[static_cast<size_t>(y)];
  const uint32_t* a = rows_.data() + static_cast<size_t>(t.a) * width_;
  if (t.weight == 0) {
    std::copy_n(a, width_, out);
    return;
  }
  const uint32_t* b = rows_.data() + static_cast<size_t>(t.b) * width_;
  for (int x = 0; x < width_; ++x) out[x] = mix(a[x], b[x], t.weight);
}

ShapeScaler::ShapeScaler(int width, int height, bool blend)
    : scale_(width, height, blend), out_(static_cast<size_t>(scale_.width()) * scale_.height()) {}

std::pair<int, int> ShapeScaler::update(const Frame& frame, int first, int last) {
  if (fresh_) {
    first = 0;
    last = Frame::kHeight - 1;
    fresh_ = false;
  }
  for (int y = first; y <= last; ++y)
    scale_.take_row(y, frame.pixels.data() + static_cast<size_t>(y) * Frame::kWidth);
  const int width = scale_.width();
  // Stays first > last when no picture row shows the range.
  int made_first = scale_.height(), made_last = -1;
  for (int y = 0; y < scale_.height(); ++y) {
    if (!scale_.row_shows(y, first, last)) continue;
    // On a seam this may also read a frame row outside the range, still held from an earlier
    // update.
    scale_.make_row(y, out_.data() + static_cast<size_t>(y) * width);
    made_first = std::min(made_first, y);
    made_last = y;
  }
  return {made_first, made_last};
}

void sharp_scale(const Frame& frame, int width, int height, bool blend, std::vector<uint32_t>& out) {
  ShapeScaler scaler(width, height, blend);
  scaler.update(frame, 0, Frame::kHeight - 1);
  out = scaler.pixels();
}

}  // namespace cga
