// The scan-line fill: what it fills, where it stops, and the screens that
// would overflow a fill that recursed a pixel at a time.
#include <gtest/gtest.h>

#include "runtime/services.h"
#include "support.h"

namespace cga {
namespace {

using test::pixel;
using test::ServiceBench;

int count_of(const VideoAdapter& v, int value, int width = 320, int bits = 2) {
  int n = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < width; ++x) n += pixel(v, x, y, bits) == value;
  return n;
}

TEST(Paint, WholeScreenInBothModesKeepsTheHiddenBytes) {
  for (const int mode : {1, 2}) {
    ServiceBench bench;
    set_screen(static_cast<float>(mode));
    // The bytes past each bank's 8000 are not shown; a fill leaves them be.
    auto& memory = bench.machine.video().memory;
    memory[0x1F40] = 0x5A;
    memory[0x3FFF] = 0xA5;
    paint(0, 0, 1);
    const uint8_t filled = mode == 1 ? 0x55 : 0xFF;
    for (int y = 0; y < 200; ++y)
      for (int b = 0; b < 80; ++b)
        ASSERT_EQ(memory[(y & 1) * 0x2000 + (y >> 1) * 80 + b], filled) << "mode " << mode << " row " << y;
    EXPECT_EQ(memory[0x1F40], 0x5A);
    EXPECT_EQ(memory[0x3FFF], 0xA5);
  }
}

TEST(Paint, StartsThatChangeNothing) {
  ServiceBench bench;
  set_screen(1);
  draw_circle(160, 100, 50);
  const auto before = bench.video().memory;
  paint(-1, 100, 2, 3);   // off the screen
  paint(160, 200, 2, 3);
  paint(110, 100, 2, 3);  // on the border colour
  paint(160, 58, 3);      // the border left out is the paint colour: the outline again
  EXPECT_EQ(bench.video().memory, before);
  paint(160, 100, 3);     // inside, that border fills the disc
  EXPECT_EQ(pixel(bench.video(), 160, 100), 3);
  EXPECT_EQ(pixel(bench.video(), 100, 100), 0);
}

// Corridors that run back and forth make the fill go up and down the
// screen many times; every corridor must fill, walls stay.
TEST(Paint, SerpentineCorridorsFillCompletely) {
  ServiceBench bench;
  set_screen(1);
  for (int y = 10; y < 200; y += 10) {
    // Walls with the gap alternately at the right and the left end.
    if ((y / 10) % 2) draw_line(0, static_cast<float>(y), 315, static_cast<float>(y), 3);
    else draw_line(4, static_cast<float>(y), 319, static_cast<float>(y), 3);
  }
  const int walls = count_of(bench.video(), 3);
  paint(160, 5, 2, 3);
  EXPECT_EQ(count_of(bench.video(), 3), walls);
  EXPECT_EQ(count_of(bench.video(), 2), 64000 - walls);
}

// A 4-connected fill does not slip through a diagonal wall, and it crosses
// pixels that already hold the paint colour or another non-border colour.
TEST(Paint, DiagonalWallsHoldAndOtherColoursAreCrossed) {
  ServiceBench bench;
  set_screen(1);
  draw_line(0, 0, 199, 199, 3);
  draw_line(150, 20, 150, 60, 2);  // a wall of the paint colour: not a border
  draw_line(170, 20, 170, 60, 1);  // nor is another colour
  paint(300, 10, 2, 3);
  EXPECT_EQ(pixel(bench.video(), 0, 199), 0);
  EXPECT_EQ(pixel(bench.video(), 1, 0), 2);
  EXPECT_EQ(pixel(bench.video(), 170, 40), 2);
  EXPECT_EQ(pixel(bench.video(), 160, 40), 2);
  // Upper right triangle plus the 120 columns right of x = 199.
  const int upper = 199 * 200 / 2 + 120 * 200;
  EXPECT_EQ(count_of(bench.video(), 2), upper);
}

// A chequerboard has no two side neighbours alike: the fill meets the
// border at every step, the worst case for the number of seeds.
TEST(Paint, ChequerboardFillsOnlyItsOwnSquareAndGridStaysIntact) {
  ServiceBench bench;
  set_screen(2);
  for (int y = 0; y < 200; ++y)
    for (int x = (y & 1); x < 640; x += 2) draw_line(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x), static_cast<float>(y), 1);
  paint(1, 0, 1, 1);
  EXPECT_EQ(count_of(bench.video(), 1, 640, 1), 640 * 200 / 2 + 1);
}

}  // namespace
}  // namespace cga
