// SPDX-License-Identifier: GPL-2.0-or-later
// PALAVIS through the headless runner: one pair's picture pixel by pixel,
// the colours stepping pair by pair, a key ending it at check_key, and the
// whole run of 120 pairs.
#include <gtest/gtest.h>

#include <cmath>

#include "palavis/palavis.h"
#include "support.h"
#include "support/run.h"

namespace cga {
namespace {

using test::pixel;

// Where (x, y) lies against an ellipse of the picture: inside or outside by
// more than a pixel and a half, or on its outline.
enum class Side { inside, outside, edge };
Side side(int x, int y, double cx) {
  const double rx = 70;
  const double ry = 58;
  const double dx = (x - cx) / rx;
  const double dy = (y - 100) / ry;
  const double r = std::sqrt(dx * dx + dy * dy);
  // Distance along the radius in pixels, roughly.
  const double margin = 1.5 / ry;
  if (r < 1 - margin) return Side::inside;
  if (r > 1 + margin) return Side::outside;
  return Side::edge;
}

void expect_picture(const std::string& memory) {
  int checked = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Side left = side(x, y, 120);
      const Side right = side(x, y, 200);
      if (left == Side::edge || right == Side::edge) continue;
      const int expected = left == Side::inside ? (right == Side::inside ? 0 : 2) : (right == Side::inside ? 1 : 3);
      ASSERT_EQ(pixel(memory, x, y), expected) << "(" << x << ", " << y << ")";
      ++checked;
    }
  }
  EXPECT_GT(checked, 60000);
  // The outlines merge with the surround.
  EXPECT_EQ(pixel(memory, 50, 100), 3);
  EXPECT_EQ(pixel(memory, 270, 100), 3);
}

TEST(Palavis, FirstPairsPictureAndAKeyEndingItAtCheckKey) {
  // The key is typed while the numbers show; only check_key, after the
  // picture's pause, acts on it.
  const auto r = test::run(palavis::program, "wait-text \"Press any key to quit!\"\nsnap numbers\nkey a\nwait 1.9\nsnap picture\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string numbers = test::read_file(r.folder + "/numbers.txt");
  EXPECT_NE(numbers.find("Back =  0 "), std::string::npos) << numbers;
  EXPECT_NE(numbers.find("Fore =  1 "), std::string::npos);
  EXPECT_NE(numbers.find("Press any key to quit!"), std::string::npos);
  expect_picture(test::read_file(r.folder + "/picture.bin"));
  // Cleared at the end, after one pair: 1 2/3 s of numbers, 1 s of picture.
  EXPECT_EQ(r.memory, std::string(16384, '\0'));
  EXPECT_NEAR(r.state["machine_time"].get<double>(), 2.72, 0.05);
  EXPECT_EQ(r.state["color_select"], 0x01);
  EXPECT_EQ(r.state["mode_control"].get<int>() & 0x06, 0x06);  // 320x200 with the colour switch
}

TEST(Palavis, BackgroundStepsAndNumbersPrintOverThePreviousPicture) {
  struct Pair {
    int fore, back;
  };
  const Pair pairs[] = {{2, 0}, {15, 0}, {1, 1}, {9, 1}, {15, 7}};
  std::string script;
  for (const Pair& p : pairs) {
    // The palette first: each shows for 15 pairs, the background for one.
    script += "wait-text \"Back =  " + std::to_string(p.back) + " \"\nwait-text \"Fore =  " + std::to_string(p.fore) +
              " \"\nsnap pair" + std::to_string(p.fore) + "_" + std::to_string(p.back) + "\n";
  }
  script += "key SPACE\n";
  const auto r = test::run(palavis::program, script);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Pair& p : pairs) {
    const std::string name = "pair" + std::to_string(p.fore) + "_" + std::to_string(p.back);
    const VideoAdapter v = test::snapshot_adapter(r.folder, name);
    SCOPED_TRACE(name);
    EXPECT_EQ(v.color_select & 0x0F, p.fore);
    EXPECT_EQ((v.color_select >> 5) & 1, p.back & 1);
    // The previous pair's picture, already in the new background, under the numbers.
    EXPECT_EQ(pixel(test::read_file(r.folder + "/" + name + ".bin"), 80, 100), 2);
    EXPECT_EQ(test::shown(v, 160, 100), kPalette[p.fore]);
    // The drawing colours stay cyan, red and white whatever the palette.
    EXPECT_EQ(test::shown(v, 240, 100), kPalette[3]);
    EXPECT_EQ(test::shown(v, 80, 100), kPalette[4]);
    EXPECT_EQ(test::shown(v, 5, 190), kPalette[7]);
  }
}

TEST(Palavis, AllPairsWithoutAKeyLeaveTheLastPicture) {
  const auto r = test::run(palavis::program, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.state["ended"], true);
  EXPECT_EQ(r.state["color_select"], 0x20 | 15);  // background 15, palette 7
  expect_picture(r.memory);
  // 120 pairs of 2500 and 1500 counts, and 18 services at 4 ms each.
  EXPECT_NEAR(r.state["machine_time"].get<double>(), 120 * 2.7387, 0.5);
}

}  // namespace
}  // namespace cga
