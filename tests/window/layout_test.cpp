// SPDX-License-Identifier: GPL-2.0-or-later
// Where the picture goes in the window and how it is enlarged.
#include <gtest/gtest.h>

#include "frontends/window/layout.h"

namespace cga::window {
namespace {

struct FitCase {
  Size out;
  int x, y, width, height, prescale_x, prescale_y;
  bool exact;
};

TEST(Layout, PictureFitsInTheMonitorsShape) {
  const FitCase cases[] = {
      {{704, 576}, 0, 0, 704, 576, 1, 3, false},      // --scale 1: 2.4 tall, blended seams
      {{880, 720}, 0, 0, 880, 720, 2, 3, false},      // whole vertically, 1.25 across
      {{3520, 2880}, 0, 0, 3520, 2880, 5, 12, true},  // whole both ways: nearest only
      {{1408, 720}, 264, 0, 880, 720, 2, 3, false},   // wide window: bars left and right
      {{704, 1000}, 0, 212, 704, 576, 1, 3, false},   // tall window: bars above and below
      {{1920, 1080}, 300, 0, 1320, 1080, 2, 5, false},
      {{352, 288}, 0, 0, 352, 288, 1, 2, false},      // smaller than the frame across
      {{0, 0}, 0, 0, 0, 0, 1, 1, false},
  };
  for (const FitCase& c : cases) {
    const Layout l = fit_picture(c.out);
    const std::string what = std::to_string(c.out.width) + "x" + std::to_string(c.out.height);
    EXPECT_EQ(l.x, c.x) << what;
    EXPECT_EQ(l.y, c.y) << what;
    EXPECT_EQ(l.width, c.width) << what;
    EXPECT_EQ(l.height, c.height) << what;
    EXPECT_EQ(l.prescale_x, c.prescale_x) << what;
    EXPECT_EQ(l.prescale_y, c.prescale_y) << what;
    EXPECT_EQ(l.exact(), c.exact) << what;
  }
}

TEST(Layout, EnlargedFrameIsNeverSmallerThanThePicture) {
  // Reducing (never enlarging) with the linear filter is what keeps the
  // blend to the one pixel on each seam.
  for (int w = 200; w <= 4000; w += 37) {
    const Layout l = fit_picture({w, w});
    EXPECT_GE(kFrameWidth * l.prescale_x, l.width) << w;
    EXPECT_GE(kFrameHeight * l.prescale_y, l.height) << w;
    EXPECT_LT(kFrameWidth * (l.prescale_x - 1), std::max(l.width, kFrameWidth)) << w;
    EXPECT_LT(kFrameHeight * (l.prescale_y - 1), std::max(l.height, kFrameHeight)) << w;
  }
}

TEST(Layout, FirstWindowSize) {
  EXPECT_EQ(initial_window_size(1.0, {1920, 1080}), (Size{704, 576}));
  EXPECT_EQ(initial_window_size(1.5, {1920, 1080}), (Size{1056, 864}));
  EXPECT_EQ(initial_window_size(2.0, {800, 600}), (Size{1408, 1152}));  // as asked, even if larger
  // 80% of 1920 x 1040 usable is 1536 x 832: the height decides.
  EXPECT_EQ(initial_window_size(std::nullopt, {1920, 1040}), (Size{1017, 832}));
  // 80% of 1000 x 2000 is 800 x 1600: the width decides.
  EXPECT_EQ(initial_window_size(std::nullopt, {1000, 2000}), (Size{800, 655}));
  EXPECT_EQ(initial_window_size(std::nullopt, {}), (Size{704, 576}));
}

// Every --scale the options take (above 0, up to 1e9) gives a window of the
// monitor's shape between the smallest and the largest, fitted to the
// desktop after: never one that overflowed to a pixel.
TEST(Layout, EveryScaleGivesAWindowOfTheShapeWithinBounds) {
  struct Case {
    double scale;
    Size window;
  };
  const Case cases[] = {
      {1e-9, kSmallestWindow}, {0.1, kSmallestWindow}, {0.25, {176, 144}},  {0.5, {352, 288}},
      {2.0, {1408, 1152}},     {93.0, {65472, 53568}}, {1e3, {65536, 53620}}, {1e7, {65536, 53620}},
      {1e9, {65536, 53620}},
  };
  for (const Case& c : cases) {
    const Size size = initial_window_size(c.scale, {1920, 1080});
    EXPECT_EQ(size, c.window) << "--scale " << c.scale;
    const Size fitted = fit_on_desktop(size, {1920, 1080});
    EXPECT_GE(fitted.width, 176) << "--scale " << c.scale;
    EXPECT_LE(fitted.width, 1904) << "--scale " << c.scale;
    EXPECT_LE(fitted.height, 1016) << "--scale " << c.scale;
    EXPECT_NEAR(static_cast<double>(fitted.width) / fitted.height, 704.0 / 576.0, 0.01) << "--scale " << c.scale;
  }
}

TEST(Layout, AWindowTooLargeForTheDesktopIsMadeToFit) {
  EXPECT_EQ(fit_on_desktop({704, 576}, {1920, 1080}), (Size{704, 576}));
  // --scale 3 on 1920 x 1080: as large as fits 1904 x 1016, the same shape.
  const Size fitted = fit_on_desktop({2112, 1728}, {1920, 1080});
  EXPECT_EQ(fitted.height, 1016);
  EXPECT_LE(fitted.width, 1904);
  EXPECT_NEAR(static_cast<double>(fitted.width) / fitted.height, 704.0 / 576.0, 0.002);
  EXPECT_EQ(fit_on_desktop({2000, 500}, {1920, 1080}), (Size{1904, 476}));  // too wide only
  EXPECT_EQ(fit_on_desktop({2112, 1728}, {}), (Size{2112, 1728}));   // no desktop known
}

}  // namespace
}  // namespace cga::window
