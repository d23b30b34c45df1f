// SPDX-License-Identifier: GPL-2.0-or-later
// The character set held to what the adapter's glyphs must be, whatever
// drew them: box drawing that joins from cell to cell, shades and blocks by
// their share of the cell, blanks, one glyph per character, and a few
// glyphs typed here pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/font.h"

namespace cga {
namespace {

using Glyph = std::array<uint8_t, 8>;

bool lit(const Glyph& g, int x, int y) { return (g[static_cast<size_t>(y)] & (0x80 >> x)) != 0; }

int lit_count(const Glyph& g) {
  int n = 0;
  for (uint8_t row : g) n += std::popcount(row);
  return n;
}

// An edge of the cell as 8 pixels: its top row, bottom row, left column or
// right column, read top to bottom and left to right.
enum Edge { kUp, kDown, kLeft, kRight };
uint8_t edge(const Glyph& g, Edge e) {
  switch (e) {
    case kUp: return g[0];
    case kDown: return g[7];
    case kLeft:
    case kRight: {
      uint8_t column = 0;
      for (int y = 0; y < 8; ++y) column = static_cast<uint8_t>(column << 1 | (lit(g, e == kLeft ? 0 : 7, y) ? 1 : 0));
      return column;
    }
  }
  return 0;
}

// Runs of lit pixels along an edge: one where a single line leaves the
// cell, two where a double one does.
int runs(uint8_t bits) { return std::popcount(static_cast<uint8_t>(bits & ~(bits >> 1))); }

// Box drawing by the lines it sends up, down, left and right: 0 none,
// 1 single, 2 double (from the characters' names).
struct Box {
  int code;
  std::array<int, 4> arms;  // up, down, left, right
};
constexpr Box kBoxes[] = {
    {0xB3, {1, 1, 0, 0}}, {0xB4, {1, 1, 1, 0}}, {0xB5, {1, 1, 2, 0}}, {0xB6, {2, 2, 1, 0}}, {0xB7, {0, 2, 1, 0}},
    {0xB8, {0, 1, 2, 0}}, {0xB9, {2, 2, 2, 0}}, {0xBA, {2, 2, 0, 0}}, {0xBB, {0, 2, 2, 0}}, {0xBC, {2, 0, 2, 0}},
    {0xBD, {2, 0, 1, 0}}, {0xBE, {1, 0, 2, 0}}, {0xBF, {0, 1, 1, 0}}, {0xC0, {1, 0, 0, 1}}, {0xC1, {1, 0, 1, 1}},
    {0xC2, {0, 1, 1, 1}}, {0xC3, {1, 1, 0, 1}}, {0xC4, {0, 0, 1, 1}}, {0xC5, {1, 1, 1, 1}}, {0xC6, {1, 1, 0, 2}},
    {0xC7, {2, 2, 0, 1}}, {0xC8, {2, 0, 0, 2}}, {0xC9, {0, 2, 0, 2}}, {0xCA, {2, 0, 2, 2}}, {0xCB, {0, 2, 2, 2}},
    {0xCC, {2, 2, 0, 2}}, {0xCD, {0, 0, 2, 2}}, {0xCE, {2, 2, 2, 2}}, {0xCF, {1, 0, 2, 2}}, {0xD0, {2, 0, 1, 1}},
    {0xD1, {0, 1, 2, 2}}, {0xD2, {0, 2, 1, 1}}, {0xD3, {2, 0, 0, 1}}, {0xD4, {1, 0, 0, 2}}, {0xD5, {0, 1, 0, 2}},
    {0xD6, {0, 2, 0, 1}}, {0xD7, {2, 2, 1, 1}}, {0xD8, {1, 1, 2, 2}}, {0xD9, {1, 0, 1, 0}}, {0xDA, {0, 1, 0, 1}},
};

TEST(Font, TheStraightLinesCrossTheWholeCell) {
  const auto full_row = [](const Glyph& g) {
    for (uint8_t row : g)
      if (row == 0xFF) return true;
    return false;
  };
  const auto full_column = [](const Glyph& g) {
    for (int x = 0; x < 8; ++x) {
      bool all = true;
      for (int y = 0; y < 8; ++y) all = all && lit(g, x, y);
      if (all) return true;
    }
    return false;
  };
  EXPECT_TRUE(full_row(kFont[0xC4]));
  EXPECT_FALSE(full_column(kFont[0xC4]));
  EXPECT_TRUE(full_column(kFont[0xB3]));
  EXPECT_FALSE(full_row(kFont[0xB3]));
  EXPECT_TRUE(full_row(kFont[0xC5]));
  EXPECT_TRUE(full_column(kFont[0xC5]));
  // The double lines: two rows, two columns.
  int rows = 0;
  for (uint8_t row : kFont[0xCD]) rows += row == 0xFF;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(edge(kFont[0xBA], kUp), edge(kFont[0xBA], kDown));
  EXPECT_EQ(runs(edge(kFont[0xBA], kUp)), 2);
  EXPECT_EQ(kFont[0xBA][0], kFont[0xBA][3]);
}

TEST(Font, BoxDrawingLeavesTheCellWhereItsLinesGoAndNowhereElse) {
  for (const Box& box : kBoxes)
    for (Edge e : {kUp, kDown, kLeft, kRight}) {
      const int arm = box.arms[e];
      EXPECT_EQ(runs(edge(kFont[box.code], e)), arm) << std::hex << box.code << " edge " << e;
    }
}

TEST(Font, BoxDrawingJoinsEveryNeighbourThatMeetsIt) {
  // Wherever a line leaves one cell it must meet the same pixels in the
  // next: the bottom row of a glyph that goes down is the top row of every
  // glyph of the same line that comes up, and so across.
  const std::array<Edge, 4> opposite = {kDown, kUp, kRight, kLeft};
  for (const Box& a : kBoxes)
    for (const Box& b : kBoxes)
      for (Edge e : {kDown, kRight}) {
        const Edge facing = opposite[e];
        if (a.arms[e] == 0 || a.arms[e] != b.arms[facing]) continue;
        EXPECT_EQ(edge(kFont[a.code], e), edge(kFont[b.code], facing))
            << std::hex << a.code << " beside " << b.code << " at edge " << e;
      }
  // A line that runs through a cell leaves it where it came in.
  for (const Box& box : kBoxes) {
    if (box.arms[kUp] && box.arms[kUp] == box.arms[kDown]) {
      EXPECT_EQ(edge(kFont[box.code], kUp), edge(kFont[box.code], kDown)) << std::hex << box.code;
    }
    if (box.arms[kLeft] && box.arms[kLeft] == box.arms[kRight]) {
      EXPECT_EQ(edge(kFont[box.code], kLeft), edge(kFont[box.code], kRight)) << std::hex << box.code;
    }
  }
}

TEST(Font, SingleLinesAreOneConnectedStroke) {
  // A glyph of single lines only (a corner, a tee, the cross) is one piece:
  // every lit pixel reaches every other through lit neighbours.
  for (const Box& box : kBoxes) {
    bool single = true;
    for (int arm : box.arms) single = single && arm != 2;
    if (!single) continue;
    const Glyph& g = kFont[box.code];
    std::array<bool, 64> seen{};
    std::vector<int> todo;
    for (int p = 0; p < 64 && todo.empty(); ++p)
      if (lit(g, p % 8, p / 8)) todo.push_back(p), seen[static_cast<size_t>(p)] = true;
    int reached = 0;
    while (!todo.empty()) {
      const int p = todo.back();
      todo.pop_back();
      ++reached;
      const int x = p % 8, y = p / 8;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx > 7 || ny < 0 || ny > 7 || !lit(g, nx, ny) || seen[static_cast<size_t>(ny * 8 + nx)]) continue;
        seen[static_cast<size_t>(ny * 8 + nx)] = true;
        todo.push_back(ny * 8 + nx);
      }
    }
    EXPECT_EQ(reached, lit_count(g)) << std::hex << box.code;
  }
}

TEST(Font, ShadesLightAQuarterAHalfAndThreeQuartersEvenly) {
  struct Shade {
    int code, low, high;  // lit pixels of the 64
  };
  for (const Shade s : {Shade{0xB0, 12, 20}, Shade{0xB1, 28, 36}, Shade{0xB2, 44, 52}}) {
    const Glyph& g = kFont[static_cast<size_t>(s.code)];
    EXPECT_GE(lit_count(g), s.low) << std::hex << s.code;
    EXPECT_LE(lit_count(g), s.high) << std::hex << s.code;
    // Spread over the cell, not bands: every row and every column has
    // pixels of both kinds.
    for (int i = 0; i < 8; ++i) {
      int in_row = 0, in_column = 0;
      for (int j = 0; j < 8; ++j) in_row += lit(g, j, i), in_column += lit(g, i, j);
      EXPECT_GT(in_row, 0) << std::hex << s.code << " row " << i;
      EXPECT_LT(in_row, 8) << std::hex << s.code << " row " << i;
      EXPECT_GT(in_column, 0) << std::hex << s.code << " column " << i;
      EXPECT_LT(in_column, 8) << std::hex << s.code << " column " << i;
    }
    // With the CRT controller set to cells of two lines (MURVANE's 100 rows)
    // only the top two rows show: they must be the same shade.
    const int top = std::popcount(g[0]) + std::popcount(g[1]);
    EXPECT_GE(top * 4, s.low) << std::hex << s.code;
    EXPECT_LE(top * 4, s.high) << std::hex << s.code;
  }
}

TEST(Font, BlocksFillTheirPartOfTheCell) {
  struct Block {
    int code;
    Glyph rows;
  };
  constexpr uint8_t F = 0xFF;
  for (const Block& b : {Block{0xDB, {F, F, F, F, F, F, F, F}}, Block{0xDC, {0, 0, 0, 0, F, F, F, F}},
                         Block{0xDF, {F, F, F, F, 0, 0, 0, 0}},
                         Block{0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
                         Block{0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}}})
    EXPECT_EQ(kFont[static_cast<size_t>(b.code)], b.rows) << std::hex << b.code;
}

TEST(Font, BlanksAreEmptyAndEveryOtherCharacterHasAGlyphOfItsOwn) {
  for (int code : {0x00, 0x20, 0xFF}) EXPECT_EQ(lit_count(kFont[static_cast<size_t>(code)]), 0) << std::hex << code;
  // Every other code is a different character (code page 437 has no two
  // alike), so it must look different: text read back from a graphics
  // screen, and wait-text there, tell the characters apart by their glyphs.
  for (int a = 1; a < 255; ++a) {
    if (a == 0x20) continue;
    EXPECT_GT(lit_count(kFont[static_cast<size_t>(a)]), 0) << std::hex << a;
    for (int b = a + 1; b < 255; ++b) {
      if (b == 0x20) continue;
      EXPECT_NE(kFont[static_cast<size_t>(a)], kFont[static_cast<size_t>(b)]) << std::hex << a << " " << b;
    }
    EXPECT_EQ(match_glyph(kFont[static_cast<size_t>(a)]), a) << std::hex << a;
  }
}

TEST(Font, LettersAndDigitsKeepTheSpacingColumnAndTheDescenderRow) {
  const std::string descenders = "gjpqy";
  const auto check = [&](int code) {
    const Glyph& g = kFont[static_cast<size_t>(code)];
    for (int y = 0; y < 8; ++y) EXPECT_FALSE(lit(g, 7, y)) << static_cast<char>(code) << " row " << y;
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    EXPECT_EQ(g[7] != 0, descends) << static_cast<char>(code);
  };
  for (int c = '0'; c <= '9'; ++c) check(c);
  for (int c = 'A'; c <= 'Z'; ++c) {
    check(c);
    EXPECT_NE(kFont[static_cast<size_t>(c)][0], 0) << static_cast<char>(c) << ": a capital is as tall as the cell allows";
    EXPECT_NE(kFont[static_cast<size_t>(c)][6], 0) << static_cast<char>(c);
  }
  for (int c = 'a'; c <= 'z'; ++c) check(c);
  // The x-height: small letters without ascender or dot leave rows 0 and 1.
  for (char c : std::string("acemnorsuvwxz")) EXPECT_EQ(kFont[static_cast<uint8_t>(c)][0] | kFont[static_cast<uint8_t>(c)][1], 0) << c;
}

// A few glyphs as they are drawn, typed here: a change to any of them is a
// change to every screen of text, and must be made on purpose.
Glyph typed(const std::array<const char*, 8>& rows) {
  Glyph g{};
  for (size_t y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (rows[y][x] == '#') g[y] = static_cast<uint8_t>(g[y] | 0x80 >> x);
  return g;
}

struct Typed {
  int code;
  std::array<const char*, 8> rows;
};
const Typed kTyped[] = {
    {'A', {"..##....", ".####...", "##..##..", "##..##..", "######..", "##..##..", "##..##..", "........"}},
    {'g', {"........", "........", ".#####..", "##..##..", "##..##..", ".#####..", "....##..", ".####..."}},
    {'M', {"##...##.", "###.###.", "#######.", "##.#.##.", "##...##.", "##...##.", "##...##.", "........"}},
    {'0', {".####...", "##..##..", "##.###..", "######..", "###.##..", "##..##..", ".####...", "........"}},
    {0x82, {"...##...", "........", ".####...", "##..##..", "######..", "##......", ".####...", "........"}},  // é
    {0xC9, {"........", "........", "..######", "..#.....", "..#.####", "..#.#...", "..#.#...", "..#.#..."}},  // ╔
};

TEST(Font, TypedGlyphs) {
  for (const Typed& t : kTyped) EXPECT_EQ(kFont[static_cast<size_t>(t.code)], typed(t.rows)) << std::hex << t.code;
}

TEST(Font, TypedGlyphsOnTheScreen) {
  // The same glyphs as the display shows them: white on black in the
  // first cells of the 80-column text screen, in the frame's pixels.
  VideoAdapter video;
  video.reset();
  video.set_cursor_address(2000);  // off the page
  for (size_t i = 0; i < std::size(kTyped); ++i) {
    video.memory[i * 2] = static_cast<uint8_t>(kTyped[i].code);
    video.memory[i * 2 + 1] = 0x0F;
  }
  const Frame f = render(video, 0);
  for (size_t i = 0; i < std::size(kTyped); ++i)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool want = kTyped[i].rows[static_cast<size_t>(y)][x] == '#';
        EXPECT_EQ(f.at(Frame::kActiveX + static_cast<int>(i) * 8 + x, Frame::kActiveY + y), want ? kPalette[15] : kPalette[0])
            << std::hex << kTyped[i].code << " at " << x << "," << y;
      }
}

}  // namespace
}  // namespace cga
