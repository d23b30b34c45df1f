// SPDX-License-Identifier: GPL-2.0-or-later
// Sine, cosine and arc tangent of the same bits everywhere: within a couple
// of units in the last place of the C library's over the angles the
// services use, and the C library's values where they are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/portable_math.h"

namespace cga::portable {
namespace {

// How many doubles lie between a and b.
double ulps(double a, double b) {
  if (a == b) return 0;
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) / (std::nextafter(scale, INFINITY) - scale);
}

TEST(PortableMath, SineAndCosineAreWithinTwoUlps) {
  double worst = 0;
  for (int i = -40000; i <= 40000; ++i) {
    const double x = i * 0.000617;  // beyond two full turns each way
    const double s = sin(x), c = cos(x);
    // Near a zero of the function an ulp of the result is tiny: compare
    // against the argument's scale there.
    const double ds = std::fabs(std::sin(x)) < 1e-3 ? std::fabs(s - std::sin(x)) / 1e-19 : ulps(s, std::sin(x));
    const double dc = std::fabs(std::cos(x)) < 1e-3 ? std::fabs(c - std::cos(x)) / 1e-19 : ulps(c, std::cos(x));
    worst = std::max({worst, ds, dc});
    ASSERT_LE(ds, 2) << "sin " << x;
    ASSERT_LE(dc, 2) << "cos " << x;
  }
  EXPECT_LE(worst, 2);
}

TEST(PortableMath, ArcTangentIsWithinTwoUlps) {
  for (int dy = -300; dy <= 300; dy += 7) {
    for (int dx = -300; dx <= 300; dx += 5) {
      const double y = dy * 58.0, x = dx * 70.0;  // as draw_circle asks: integers times radii
      const double ours = atan2(y, x), theirs = std::atan2(y, x);
      ASSERT_LE(ulps(ours, theirs), 2) << y << ", " << x;
    }
  }
}

TEST(PortableMath, ExactValuesAndSigns) {
  constexpr double pi = std::numbers::pi;
  EXPECT_EQ(sin(0.0), 0.0);
  EXPECT_EQ(cos(0.0), 1.0);
  EXPECT_EQ(atan2(0.0, 1.0), 0.0);
  EXPECT_EQ(atan2(0.0, -1.0), pi);
  EXPECT_EQ(atan2(-0.0, -1.0), -pi);
  EXPECT_EQ(atan2(1.0, 0.0), pi / 2);
  EXPECT_EQ(atan2(-1.0, 0.0), -pi / 2);
  EXPECT_EQ(atan2(1.0, 1.0), pi / 4);
  EXPECT_EQ(atan2(-1.0, -1.0), std::atan2(-1.0, -1.0));
  EXPECT_TRUE(std::signbit(atan2(-0.0, 2.0)));
  EXPECT_TRUE(std::isnan(sin(NAN)));
  EXPECT_TRUE(std::isnan(atan2(NAN, 1.0)));
  // A quarter and a half turn land where the C library puts them.
  EXPECT_LE(ulps(cos(pi / 2), std::cos(pi / 2)), 1e6);  // both about 6e-17
  EXPECT_EQ(sin(pi / 2), 1.0);
  EXPECT_EQ(cos(pi), -1.0);
}

}  // namespace
}  // namespace cga::portable
