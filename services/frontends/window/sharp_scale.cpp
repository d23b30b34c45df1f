/*
 * Scales a small frame into a window in two passes, across and then down, redoing only what
 * changed. resize comes first: it builds the tables of which two frame pixels each output pixel
 * mixes, and clears the buffers. update then compares the new frame with the kept one, scales the
 * changed rows into rows_ and composes window rows in out_ from pairs of them. Unchanged rows in
 * rows_ are reused, so frame_, rows_ and out_ must stay in step.
 */
#include "frontends/window/sharp_scale.h"

#include <algorithm>
#include <cmath>

namespace cga::window {

namespace {

// Mixes red and blue in one word and green in another. The weights add up to 256, so a channel
// needs at most 16 bits and cannot spill into its neighbour. The shift rounds down: 0 and 255 at
// weight 128 give 127.
uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0 || a == b) return a;
  const uint32_t keep = 256 - weight;
  const uint32_t rb = (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
  const uint32_t g = (((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8) & 0x00FF00;
  return rb | g;
}

}  // namespace

// Output pixel i samples the enlarged frame (frame times `prescale`) at its
// middle with a linear filter, as a graphics card does: the two enlarged
// pixels nearest, which belong to two different frame pixels only on a seam.
std::vector<SharpScaler::Tap> SharpScaler::taps(int picture, int frame, int prescale) {
  std::vector<Tap> out(static_cast<size_t>(std::max(picture, 0)));
  const int enlarged = frame * prescale;
  for (int i = 0; i < picture; ++i) {
    // With picture 1000, frame 704 and prescale 2, i = 1 gives p = 1.5 * 1408 / 1000 - 0.5 =
    // 1.612: enlarged pixels 1 and 2, so frame pixels 0 and 1 with weight 157.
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
    // A fraction that rounds up to 256 is wholly b; as weight 0 on b it takes the plain copy.
    if (tap.weight == 256) {
      tap.a = tap.b;
      tap.weight = 0;
    }
  }
  return out;
}

void SharpScaler::resize(Size out) {
  size_ = {std::max(out.width, 0), std::max(out.height, 0)};
  layout_ = fit_picture(size_);
  across_ = taps(layout_.width, kFrameWidth, layout_.prescale_x);
  down_ = taps(layout_.height, kFrameHeight, layout_.prescale_y);
  rows_.assign(static_cast<size_t>(layout_.width) * kFrameHeight, 0);
  out_.assign(static_cast<size_t>(size_.width) * size_.height, 0);  // the bars stay black
  redo_all_ = true;
}

void SharpScaler::scale_row(int row) {
  const uint32_t* source = frame_.data() + static_cast<size_t>(row) * kFrameWidth;
  uint32_t* scaled = rows_.data() + static_cast<size_t>(row) * layout_.width;
  for (int x = 0; x < layout_.width; ++x) {
    const Tap& t = across_[static_cast<size_t>(x)];
    scaled[x] = blend(source[t.a], source[t.b], t.weight);
  }
}

void SharpScaler::compose_row(int y) {
  const Tap& t = down_[static_cast<size_t>(y)];
  const uint32_t* a = rows_.data() + static_cast<size_t>(t.a) * layout_.width;
  const uint32_t* b = rows_.data() + static_cast<size_t>(t.b) * layout_.width;
  uint32_t* out = out_.data() + static_cast<size_t>(layout_.y + y) * size_.width + layout_.x;
  if (t.weight == 0) {
    std::copy_n(a, layout_.width, out);
  } else {
    for (int x = 0; x < layout_.width; ++x) out[x] = blend(a[x], b[x], t.weight);
  }
}

// The result spans any gap: 2 to 3 with 10 to 12 gives 2 to 12. Empty ranges are sorted out first,
// since one like 5 to 4 would otherwise widen it.
Rows Rows::joined(const Rows& other) const {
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
  int top = 0, bottom = kFrameHeight - 1, left = 0, right = kFrameWidth - 1;
  if (!redo_all_) {
    top = kFrameHeight;
    bottom = -1;
    left = kFrameWidth;
    right = -1;
    for (int y = std::max(may_differ.first, 0); y <= std::min(may_differ.last, kFrameHeight - 1); ++y) {
      const size_t row = static_cast<size_t>(y) * kFrameWidth;
      if (std::equal(frame.begin() + static_cast<long>(row), frame.begin() + static_cast<long>(row + kFrameWidth),
                     frame_.begin() + static_cast<long>(row)))
        continue;
      top = std::min(top, y);
      bottom = y;
      for (int x = 0; x < kFrameWidth; ++x) {
        if (frame[row + static_cast<size_t>(x)] == frame_[row + static_cast<size_t>(x)]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (bottom < 0) return {};
  }
  // frame() hands out frame_ itself, so a caller can pass it back in; std::copy must not copy a
  // range onto its own start.
  if (&frame != &frame_)
    std::copy(frame.begin() + static_cast<long>(top) * kFrameWidth,
              frame.begin() + static_cast<long>(bottom + 1) * kFrameWidth,
              frame_.begin() + static_cast<long>(top) * kFrameWidth);
  for (int row = top; row <= bottom; ++row) scale_row(row);
  // Window rows and columns that show any of them.
  int first_y = layout_.height, last_y = -1;
  for (int y = 0; y < layout_.height; ++y) {
    const Tap& t = down_[static_cast<size_t>(y)];
    if (t.b < top || t.a > bottom) continue;
    compose_row(y);
    first_y = std::min(first_y, y);
    last_y = y;
  }
  int first_x = layout_.width, last_x = -1;
  for (int x = 0; x < layout_.width; ++x) {
    const Tap& t = across_[static_cast<size_t>(x)];
    if (t.b < left || t.a > right) continue;
    first_x = std::min(first_x, x);
    last_x = x;
  }
  if (redo_all_) {
    redo_all_ = false;
    // The whole window, not just the picture, because resize cleared the bars as well.
    return {0, 0, size_.width, size_.height};
  }
  // A picture much smaller than the frame leaves some frame pixels unsampled, so a change may show
  // nowhere.
  if (last_y < 0 || last_x < 0) return {};
  return {layout_.x + first_x, layout_.y + first_y, last_x - first_x + 1, last_y - first_y + 1};
}

}  // namespace cga::window
