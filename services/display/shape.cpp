#include "display/shape.h"

#include <algorithm>
#include <cmath>

namespace cga {

namespace {

uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0 || a == b) return a;
  const uint32_t keep = 256 - weight;
  const uint32_t rb = (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
  const uint32_t g = (((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8) & 0x00FF00;
  return rb | g;
}

}  // namespace

// Output pixel i samples the enlarged frame at its middle with a linear
// filter, as a graphics card does: the two nearest enlarged pixels, which
// belong to two frame pixels only on a seam.
std::vector<ShapeScaler::Tap> ShapeScaler::taps(int picture, int frame, bool blend) {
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
    const int t1 = std::min(t0 + 1, enlarged - 1);
    Tap& tap = out[static_cast<size_t>(i)];
    tap.a = std::min(t0, enlarged - 1) / prescale;
    tap.b = t1 / prescale;
    tap.weight = tap.a == tap.b ? 0 : static_cast<uint32_t>(std::lround(f * 256.0));
    if (tap.weight == 256 || (!blend && tap.weight >= 128)) tap.a = tap.b;
    if (tap.a == tap.b || !blend) tap.weight = 0;
  }
  return out;
}

ShapeScaler::ShapeScaler(int width, int height, bool blend)
    : width_(width),
      height_(height),
      across_(taps(width, Frame::kWidth, blend)),
      down_(taps(height, Frame::kHeight, blend)),
      rows_(static_cast<size_t>(width) * Frame::kHeight),
      out_(static_cast<size_t>(width) * height) {}

std::pair<int, int> ShapeScaler::update(const Frame& frame, int first, int last) {
  if (fresh_) {
    first = 0;
    last = Frame::kHeight - 1;
    fresh_ = false;
  }
  for (int y = first; y <= last; ++y) {
    const uint32_t* source = frame.pixels.data() + static_cast<size_t>(y) * Frame::kWidth;
    uint32_t* row = rows_.data() + static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) {
      const Tap& t = across_[static_cast<size_t>(x)];
      row[x] = mix(source[t.a], source[t.b], t.weight);
    }
  }
  int made_first = height_, made_last = -1;
  for (int y = 0; y < height_; ++y) {
    const Tap& t = down_[static_cast<size_t>(y)];
    if (t.b < first || t.a > last) continue;
    const uint32_t* a = rows_.data() + static_cast<size_t>(t.a) * width_;
    const uint32_t* b = rows_.data() + static_cast<size_t>(t.b) * width_;
    uint32_t* o = out_.data() + static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) o[x] = mix(a[x], b[x], t.weight);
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
