// SPDX-License-Identifier: GPL-2.0-or-later
// The scan-line fill: what it fills, where it stops, and the screens that
// would overflow a fill that recursed a pixel at a time.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <set>
#include <vector>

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

// The fill a pixel at a time, the plain way: the area it fills and so the
// bytes it must write, to hold the fast fill to.
struct ReferenceFill {
  VideoMemory memory;   // the screen as it must be after the fill
  std::set<int> blocks;  // the 16-byte blocks of every byte written
};

ReferenceFill reference_fill(const VideoAdapter& before, int width, int bits, int x, int y, int colour, int border) {
  VideoAdapter after = before;
  ReferenceFill result;
  if (before.pixel(x, y, bits) != border) {
    std::vector<bool> seen(static_cast<size_t>(width) * 200);
    std::vector<std::pair<int, int>> todo{{x, y}};
    seen[static_cast<size_t>(y) * width + x] = true;
    while (!todo.empty()) {
      const auto [px, py] = todo.back();
      todo.pop_back();
      after.set_pixel(px, py, bits, colour);
      result.blocks.insert((VideoAdapter::graphics_row_offset(py) + px * bits / 8) / VideoMemory::kBlockBytes);
      for (const auto& [nx, ny] : {std::pair{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}}) {
        if (nx < 0 || ny < 0 || nx >= width || ny >= 200) continue;
        const size_t at = static_cast<size_t>(ny) * width + nx;
        if (seen[at] || before.pixel(nx, ny, bits) == border) continue;
        seen[at] = true;
        todo.push_back({nx, ny});
      }
    }
  }
  result.memory = after.memory;
  return result;
}

// Random screens in both modes: noise of the border colour at a density
// around where areas start to join (every pixel's other colours random),
// or nearly all border colour, walls of lines, boxes and circles, and the
// hidden bytes past each bank set too.
// Each screen takes several fills, with and without a border given; after
// each the memory and the blocks counted as written must be the plain
// fill's exactly.
TEST(Paint, MatchesAPlainFillOnRandomScreens) {
  struct Case {
    unsigned seed;
    int mode;
    int density;  // percent of pixels of the border colour
    int walls;    // lines and circles of the border colour
  };
  const Case cases[] = {
      {1, 1, 0, 0},    {2, 1, 20, 0},  {3, 1, 40, 0},  {4, 1, 45, 3},   {5, 1, 55, 0},  {6, 1, 5, 12},
      {7, 1, 0, 25},   {8, 1, 90, 0},  {9, 2, 0, 0},   {10, 2, 20, 0},  {11, 2, 40, 0}, {12, 2, 45, 3},
      {13, 2, 55, 0},  {14, 2, 5, 12}, {15, 2, 0, 25}, {16, 2, 90, 0},  {17, 1, 97, 4}, {18, 2, 97, 4},
  };
  for (const Case& c : cases) {
    ServiceBench bench;
    set_screen(static_cast<float>(c.mode));
    const int width = c.mode == 1 ? 320 : 640;
    const int bits = c.mode == 1 ? 2 : 1;
    const int colours = 1 << bits;
    std::mt19937 random(c.seed);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int fill = 0; fill < 6; ++fill) {
      const int border = below(colours);
      auto& video = bench.machine.video();
      for (size_t i = 0; i < VideoMemory::size(); ++i) video.memory[i] = static_cast<uint8_t>(random());
      for (int py = 0; py < 200; ++py)
        for (int px = 0; px < width; ++px) {
          int value = below(colours);
          if (below(100) < c.density) value = border;
          else if (value == border) value = (value + 1 + below(colours - 1)) % colours;
          video.set_pixel(px, py, bits, value);
        }
      for (int w = 0; w < c.walls; ++w) {
        const auto at = [&](int n) { return static_cast<float>(below(n + 40) - 20); };
        const auto edge_colour = static_cast<float>(border);
        switch (below(3)) {
          case 0: draw_line(at(width), at(200), at(width), at(200), edge_colour); break;
          case 1: draw_line(at(width), at(200), at(width), at(200), edge_colour, LineForm::filled_box); break;
          default: draw_circle(at(width), at(200), static_cast<float>(5 + below(150)), edge_colour);
        }
      }
      const int colour = below(colours);
      const bool border_given = fill % 3 != 2;  // left out, the border is the paint colour
      const int edge = border_given ? border : colour;
      int x = below(width);
      int y = below(200);
      // Mostly from a pixel that is not the border, so that there is a fill.
      for (int tries = 0; fill % 4 != 3 && tries < width * 200 && video.pixel(x, y, bits) == edge; ++tries) {
        x = (x + 1) % width;
        if (x == 0) y = (y + 1) % 200;
      }
      const ReferenceFill expected = reference_fill(video, width, bits, x, y, colour, edge);
      const uint64_t since = video.memory.changes();
      if (border_given) paint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(colour), static_cast<float>(border));
      else paint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(colour));
      std::set<int> written;
      video.memory.for_each_changed_block(since, [&](int block) { written.insert(block); });
      SCOPED_TRACE(testing::Message() << "seed " << c.seed << " fill " << fill << " at " << x << "," << y << " colour "
                                      << colour << " border " << edge);
      ASSERT_TRUE(video.memory == expected.memory);
      ASSERT_EQ(written, expected.blocks);
    }
  }
}

// The fill's edges: one-pixel corridors and gaps on either side of a word's
// and a byte's edge (a word is 32 pixels in 320x200, 64 in 640x200), at the
// screen's left and right columns and its top and bottom rows, in both
// modes, held to the plain fill byte for byte and block for block.
TEST(Paint, OnePixelCorridorsAtWordByteAndScreenEdgesMatchAPlainFill) {
  for (const int mode : {1, 2}) {
    const int width = mode == 1 ? 320 : 640;
    const int bits = mode == 1 ? 2 : 1;
    const int word = 64 / bits;
    const int per_byte = 8 / bits;
    const std::vector<int> columns = {0, 1, per_byte - 1, per_byte, word - 1, word, 2 * word - 1, 2 * word,
                                      width - word - 1, width - word, width - 2, width - 1};
    for (const int x : columns) {
      for (const int y : {0, 1, 99, 198, 199}) {
        ServiceBench bench;
        set_screen(static_cast<float>(mode));
        auto& video = bench.machine.video();
        const int border = 1;
        // Border everywhere but column x (a corridor a pixel wide), row y
        // (one a pixel high), and a gap of one pixel in the column beside
        // x at the far row, so that the fill turns a corner there.
        for (int py = 0; py < 200; ++py)
          for (int px = 0; px < width; ++px)
            video.set_pixel(px, py, bits, (px == x || py == y) ? 0 : border);
        const int beside = x + 1 < width ? x + 1 : x - 1;
        const int far_row = y < 100 ? 199 : 0;
        video.set_pixel(beside, far_row, bits, 0);
        video.set_pixel(beside, far_row == 0 ? 1 : 198, bits, 0);  // and a pocket off it
        const ReferenceFill expected = reference_fill(video, width, bits, x, y == 0 ? 1 : 0, 3 % (1 << bits), border);
        const uint64_t since = video.memory.changes();
        paint(static_cast<float>(x), static_cast<float>(y == 0 ? 1 : 0), static_cast<float>(3 % (1 << bits)),
              static_cast<float>(border));
        std::set<int> written;
        video.memory.for_each_changed_block(since, [&](int block) { written.insert(block); });
        SCOPED_TRACE(testing::Message() << "mode " << mode << " column " << x << " row " << y);
        ASSERT_TRUE(video.memory == expected.memory);
        ASSERT_EQ(written, expected.blocks);
      }
    }
  }
}

// Shapes where a fill that works on spans and words goes wrong: it must
// come back into rows it has already filled (spirals, combs, a maze), stop
// at holes and leave what they enclose, and follow corridors whose walls
// sit on the edges of words, bytes and the screen. Each shape is drawn in
// the border colour over pixels of every other colour (the paint colour
// among them), and filled in both modes, in each palette and with the
// colour switch set, for every pair of paint and border colours (and with
// the border left out), from inside and from a pixel of the border itself;
// the memory and the blocks counted as written must be the plain fill's.
struct Shape {
  const char* name;
  // Draws the walls through `wall(x, y)` on a screen `width` wide.
  void (*draw)(int width, const std::function<void(int, int)>& wall);
  // Where the fill starts, as a function of the width.
  std::vector<std::pair<int, int>> (*starts)(int width);
};

void spiral(int width, const std::function<void(int, int)>& wall) {
  // A square spiral wall four pixels from itself, from near the top left
  // corner inwards: the corridor between its turns is one area.
  constexpr int kGap = 4;
  int x = 2;
  int y = 2;
  int dx = 1;
  int dy = 0;
  for (int k = 0;; ++k) {
    const int length = dy == 0 ? width - 5 - kGap * std::max(0, k / 2 - 1) : 200 - 5 - kGap * ((k - 1) / 2);
    if (length <= 0) break;
    for (int i = 0; i < length; ++i, x += dx, y += dy) wall(x, y);
    const int turned = dx;  // a quarter turn clockwise on the screen
    dx = -dy;
    dy = turned;
  }
}

void combs(int width, const std::function<void(int, int)>& wall) {
  // Walls down from the top and up from the bottom in turn, at the edges
  // of words (32 pixels apart in 320x200, 64 in 640x200) and between: the
  // corridor runs up and down the whole screen.
  int k = 0;
  for (int x = 7; x < width - 1; x += (k % 3 == 2 ? 25 : 16), ++k)
    for (int y = 0; y < 200; ++y)
      if (k % 2 ? y >= 3 : y < 197) wall(x, y);
}

void holes(int width, const std::function<void(int, int)>& wall) {
  // Rings of every size across byte and word edges, each with a pocket
  // inside that the fill must not reach, and single pixels of the border
  // colour sprinkled between them.
  for (int cy = 6, size = 1; cy + size < 200; cy += 2 * size + 6, size = size % 9 + 2)
    for (int cx = 3 + size % 5; cx + size < width; cx += 2 * size + 9)
      for (int i = -size; i <= size; ++i) {
        wall(cx + i, cy - size);
        wall(cx + i, cy + size);
        wall(cx - size, cy + i);
        wall(cx + size, cy + i);
      }
  for (int y = 1; y < 200; y += 5)
    for (int x = (y * 7) % 11; x < width; x += 13) wall(x, y);
}

void edge_walls(int width, const std::function<void(int, int)>& wall) {
  // A corridor a pixel wide down every word edge, on the word's first
  // pixel and on the last pixel before it in turn, walled on both sides
  // over the full height but for a door of one pixel on the screen's top
  // row on one side and its bottom row on the other: the fill goes along
  // the screen's first and last rows and in and out through the doors.
  const int word = width == 320 ? 32 : 64;
  int k = 0;
  for (int edge = word; edge < width; edge += word, ++k) {
    const int corridor = k % 2 ? edge - 1 : edge;
    for (int y = 0; y < 200; ++y) {
      if (y != 199) wall(corridor - 1, y);
      if (y != 0) wall(corridor + 1, y);
    }
  }
}

void maze(int width, const std::function<void(int, int)>& wall) {
  // A maze of cells three pixels square with walls of one pixel, dug from
  // a fixed seed: one path between any two cells, dead ends everywhere.
  const int columns = (width - 1) / 4;
  const int rows = (200 - 1) / 4;
  std::vector<bool> open(static_cast<size_t>(width) * 200);
  std::vector<bool> dug(static_cast<size_t>(columns) * rows);
  const auto clear = [&](int x, int y) { open[static_cast<size_t>(y) * width + x] = true; };
  const auto clear_cell = [&](int c, int r) {
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) clear(1 + 4 * c + x, 1 + 4 * r + y);
  };
  std::mt19937 random(27);
  std::vector<std::pair<int, int>> path{{0, 0}};
  dug[0] = true;
  clear_cell(0, 0);
  while (!path.empty()) {
    const auto [c, r] = path.back();
    std::vector<std::pair<int, int>> next;
    for (const auto& [nc, nr] : {std::pair{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}})
      if (nc >= 0 && nr >= 0 && nc < columns && nr < rows && !dug[static_cast<size_t>(nr) * columns + nc]) next.push_back({nc, nr});
    if (next.empty()) {
      path.pop_back();
      continue;
    }
    const auto [nc, nr] = next[random() % next.size()];
    dug[static_cast<size_t>(nr) * columns + nc] = true;
    clear_cell(nc, nr);
    // The wall between the two cells.
    for (int i = 0; i < 3; ++i) {
      if (nc != c) clear(4 * std::max(c, nc), 1 + 4 * r + i);
      else clear(1 + 4 * c + i, 4 * std::max(r, nr));
    }
    path.push_back({nc, nr});
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < width; ++x)
      if (!open[static_cast<size_t>(y) * width + x]) wall(x, y);
}

void staircase(int width, const std::function<void(int, int)>& wall) {
  // Rows open from a left end that moves further left by more than a word
  // a row, eight rows at a time, down to the screen's first word: a run
  // found below the run it came from reaches far past it to the left.
  const int step = (width - 30) / 7;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < width - 10 - step * (y % 8); ++x) wall(x, y);
}

void nothing(int, const std::function<void(int, int)>&) {}

// The starts: first one in the shape's main area (the test after next
// fills from it), then others: the spiral's middle, the first ring's
// pocket, and pixels of the walls themselves (the spiral's and the
// combs' third, the maze's second and third), from which nothing fills.
constexpr std::pair<int, int> kFirstPocket{4, 6};  // the first ring (size 1) has its centre there

const Shape kShapes[] = {
    {"spiral", spiral, [](int width) { return std::vector<std::pair<int, int>>{{0, 0}, {width / 2, 100}, {2, 2}}; }},
    {"combs", combs, [](int width) { return std::vector<std::pair<int, int>>{{width - 1, 199}, {0, 100}, {7, 50}}; }},
    {"holes", holes, [](int width) { return std::vector<std::pair<int, int>>{{width - 1, 0}, kFirstPocket}; }},
    {"edge walls", edge_walls, [](int width) { return std::vector<std::pair<int, int>>{{width / 2 + 5, 100}, {0, 0}}; }},
    {"maze", maze, [](int width) { return std::vector<std::pair<int, int>>{{1, 1}, {width - 3, 196}, {0, 0}}; }},
    {"staircase", staircase, [](int width) { return std::vector<std::pair<int, int>>{{width - 1, 0}, {width - 1, 199}}; }},
    {"full screen", nothing, [](int width) { return std::vector<std::pair<int, int>>{{width - 1, 199}}; }},
};

TEST(Paint, ShapesThatComeBackIntoFilledRowsMatchAPlainFill) {
  struct Screen {
    int mode, colour_switch, palette;
  };
  const Screen screens[] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {2, 0, 0}};
  for (const Screen& screen : screens) {
    const int width = screen.mode == 1 ? 320 : 640;
    const int bits = screen.mode == 1 ? 2 : 1;
    const int colours = 1 << bits;
    for (const Shape& shape : kShapes) {
      for (int border = 0; border < colours; ++border) {
        ServiceBench bench;
        set_screen(static_cast<float>(screen.mode), static_cast<float>(screen.colour_switch));
        if (screen.mode == 1) set_color(1, static_cast<float>(screen.palette));
        auto& video = bench.machine.video();
        // Every pixel off the walls another colour than the border, in
        // stripes that cross words and bytes.
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < width; ++x) {
            const int other = (x / 3 + y) % (colours - 1);
            video.set_pixel(x, y, bits, other >= border ? other + 1 : other);
          }
        shape.draw(width, [&](int x, int y) { video.set_pixel(x, y, bits, border); });
        const auto drawn = video.memory;
        for (const auto& [x, y] : shape.starts(width)) {
          for (int colour = 0; colour <= colours; ++colour) {  // colours: the border left out
            const bool border_given = colour < colours;
            const int paint_colour = border_given ? colour : (border + 1) % colours;
            const int edge = border_given ? border : paint_colour;
            for (size_t i = 0; i < VideoMemory::size(); ++i) video.memory[i] = drawn[i];
            const ReferenceFill expected = reference_fill(video, width, bits, x, y, paint_colour, edge);
            const uint64_t since = video.memory.changes();
            if (border_given) paint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(paint_colour), static_cast<float>(border));
            else paint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(paint_colour));
            std::set<int> written;
            video.memory.for_each_changed_block(since, [&](int block) { written.insert(block); });
            SCOPED_TRACE(testing::Message() << shape.name << ", mode " << screen.mode << " switch " << screen.colour_switch
                                            << " palette " << screen.palette << ", from " << x << "," << y << " colour "
                                            << paint_colour << " border " << edge);
            ASSERT_TRUE(video.memory == expected.memory);
            ASSERT_EQ(written, expected.blocks);
          }
        }
      }
    }
  }
}

// The shapes themselves are what the test above needs: from its first
// start the fill reaches every pixel off the walls (the spiral's centre,
// every comb's far end and the maze's dead ends), but for the pockets
// inside the rings.
TEST(Paint, TheShapesReachWhereTheyMust) {
  for (const int mode : {1, 2}) {
    const int width = mode == 1 ? 320 : 640;
    const int bits = mode == 1 ? 2 : 1;
    for (const Shape& shape : kShapes) {
      ServiceBench bench;
      set_screen(static_cast<float>(mode));
      auto& video = bench.machine.video();
      shape.draw(width, [&](int x, int y) { video.set_pixel(x, y, bits, 1); });
      const auto [x, y] = shape.starts(width).front();
      paint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(bits == 2 ? 2 : 1), 1);
      // Pixels still 0 are those the fill did not reach.
      int left = 0;
      for (int py = 0; py < 200; ++py)
        for (int px = 0; px < width; ++px) left += pixel(video, px, py, bits) == 0;
      SCOPED_TRACE(testing::Message() << shape.name << " mode " << mode);
      if (std::string(shape.name) == "holes") {
        EXPECT_GT(left, 0);
        EXPECT_EQ(pixel(video, kFirstPocket.first, kFirstPocket.second, bits), 0);
      } else {
        EXPECT_EQ(left, 0);
      }
    }
  }
}

}  // namespace
}  // namespace cga
