// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's 4:3 picture is the window's: the same sharp scaling of the
// same frame, pixel for pixel, at the window's own size for the shape.
#include <gtest/gtest.h>

#include <random>

#include "display/display.h"
#include "display/shape.h"
#include "display/sharp_scale.h"

namespace cga {
namespace {

TEST(RecordingShape, SharpScalingIsTheWindowsAtItsShape) {
  std::mt19937 random(15);
  Frame frame;
  // Runs of random colours: seams everywhere, across and down.
  for (size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = i % 3 == 0 || i < Frame::kWidth ? kPalette[random() % 16] : frame.pixels[i - (i % 2 ? 1 : Frame::kWidth)];
  SharpScaler window;
  window.resize({kShapeWidth, kShapeHeight});
  window.update(frame.pixels);
  std::vector<uint32_t> ours;
  sharp_scale(frame, kShapeWidth, kShapeHeight, true, ours);
  EXPECT_EQ(ours, window.pixels());

  // Without blends: the nearer colour of each seam, so only the 16 colours,
  // and wherever the window shows a colour unblended, the same one.
  std::vector<uint32_t> sharp;
  sharp_scale(frame, kShapeWidth, kShapeHeight, false, sharp);
  ASSERT_EQ(sharp.size(), ours.size());
  for (size_t i = 0; i < sharp.size(); ++i) {
    ASSERT_NE(std::find(kPalette.begin(), kPalette.end(), sharp[i]), kPalette.end());
    if (std::find(kPalette.begin(), kPalette.end(), ours[i]) != kPalette.end()) {
      ASSERT_EQ(sharp[i], ours[i]) << i;
    }
  }
}

}  // namespace
}  // namespace cga
