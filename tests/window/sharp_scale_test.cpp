// SPDX-License-Identifier: GPL-2.0-or-later
// Sharp-bilinear scaling on the processor: the picture the window tests
// expect of any renderer, and only the changed part redone.
#include <gtest/gtest.h>

#include "desktop.h"
#include "display/sharp_scale.h"
#include "frontends/window/layout.h"

namespace cga::window {
namespace {

// A frame of blocks of every size from one pixel up, in many colours.
std::vector<uint32_t> test_frame() {
  std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  uint32_t seed = 12345;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      const int block = 1 + (x / 64 + y / 32) % 5;
      const uint32_t key = static_cast<uint32_t>((x / block) * 7919 + (y / block) * 104729) ^ seed;
      frame[static_cast<size_t>(y) * kFrameWidth + x] = (key * 2654435761u) & 0xFFFFFF;
    }
  return frame;
}

test::desktop::Image image(const std::vector<uint32_t>& pixels, int width, int height) {
  return {width, height, pixels};
}

TEST(SharpScale, EveryPixelIsItsFramePixelOrASeamBlend) {
  const auto frame = test_frame();
  const Size sizes[] = {{704, 576}, {880, 720}, {1200, 720}, {1056, 864}, {1408, 480}, {704, 240},
                        {1017, 832}, {3520, 2880}, {500, 400}};
  for (const Size size : sizes) {
    SharpScaler scaler;
    scaler.resize(size);
    const Rect all = scaler.update(frame);
    EXPECT_EQ(all.width, size.width);
    EXPECT_EQ(all.height, size.height);
    const auto c = test::desktop::compare_window(image(scaler.pixels(), size.width, size.height),
                                                 image(frame, kFrameWidth, kFrameHeight));
    const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (size.width < kFrameWidth) {
      // Smaller than the frame: pixels are lost, nothing is sharp.
      EXPECT_EQ(c.wrong_bars, 0) << what;
      continue;
    }
    EXPECT_TRUE(c.same()) << what << ": " << c.describe();
    EXPECT_EQ(c.blended > 0, !fit_picture(size).exact()) << what << ": " << c.describe();
  }
}

TEST(SharpScale, OnlyTheChangedPartIsRedone) {
  auto frame = test_frame();
  SharpScaler scaler;
  scaler.resize({1056, 864});  // 1.5 across, 3.6 down, at (0, 0)
  scaler.update(frame);
  EXPECT_TRUE(scaler.update(frame).empty());
  frame[static_cast<size_t>(100) * kFrameWidth + 300] ^= 0xFFFFFF;
  const Rect changed = scaler.update(frame);
  // Frame pixel (300, 100) is window x 450 to 451.5 and y 360 to 363.6, and
  // the seam pixels on either side.
  EXPECT_GE(changed.x, 448);
  EXPECT_LE(changed.x, 450);
  EXPECT_LE(changed.x + changed.width, 454);
  EXPECT_GE(changed.x + changed.width, 452);
  EXPECT_GE(changed.y, 358);
  EXPECT_LE(changed.y, 360);
  EXPECT_LE(changed.y + changed.height, 366);
  SharpScaler fresh;
  fresh.resize({1056, 864});
  fresh.update(frame);
  EXPECT_EQ(scaler.pixels(), fresh.pixels());
}

}  // namespace
}  // namespace cga::window
