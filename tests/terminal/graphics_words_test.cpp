// SPDX-License-Identifier: GPL-2.0-or-later
// Words on a graphics screen are placed where they stand on the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "frontends/terminal/graphics_words.h"
#include "frontends/terminal/picture.h"

namespace cga::terminal {
namespace {

WordRun run_of(int row, int column, const std::u32string& text) {
  WordRun run{row, column, {}};
  for (const char32_t c : text) run.cells.push_back(Cell{c, 0xFFFFFF, 0});
  return run;
}

// The terminal column of the first character of `text` on `row` of `grid`.
int column_of(const Grid& grid, int row, char32_t first) {
  for (int c = 0; c < grid.width(); ++c)
    if (grid.at(row, c).glyph == first) return c;
  return -1;
}

int row_of(const Grid& grid, char32_t first) {
  for (int r = 0; r < grid.height(); ++r)
    if (column_of(grid, r, first) >= 0) return r;
  return -1;
}

TEST(TerminalGraphicsWords, ARunStartsWhereItStandsHoweverLongItGrows) {
  // Text columns 40 (320 modes) and 80 (640), pictures of many widths.
  for (const int text_columns : {40, 80}) {
    for (const int width : {61, 66, 82, 100, 160, 240}) {
      for (const int column : {0, 5, 13, 20, 39}) {
        SCOPED_TRACE(std::to_string(text_columns) + " text columns, " + std::to_string(width) + " wide, at " +
                     std::to_string(column));
        const double cell_px = 640.0 / text_columns;
        const int expected = static_cast<int>(
            std::lround((Frame::kActiveX + column * cell_px - kPictureLeft) / kPictureWidth * width));
        // A prompt as it is typed: one character, then more.
        for (const std::u32string text : {U"E", U"Enter", U"Enter Message ?Hi"}) {
          Grid grid(width, 24);
          place_words({run_of(10, column, text)}, text_columns, grid);
          const int got = column_of(grid, row_of(grid, U'E'), U'E');
          if (expected + static_cast<int>(text.size()) <= width) {
            EXPECT_EQ(got, expected) << "typed so far: " << text.size();
          } else {
            EXPECT_EQ(got, width - static_cast<int>(text.size())) << "moved left only to fit";
          }
        }
      }
    }
  }
}

TEST(TerminalGraphicsWords, LinesAlignedOnTheScreenStayAligned) {
  // Two left-aligned title lines of different lengths, as PLONT's.
  Grid grid(66, 23);
  place_words({run_of(2, 12, U"Alpha title line"), run_of(4, 12, U"Beta")}, 40, grid);
  const int first = row_of(grid, U'A'), second = row_of(grid, U'B');
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_LT(first, second);
  EXPECT_EQ(column_of(grid, first, U'A'), column_of(grid, second, U'B'));
}

}  // namespace
}  // namespace cga::terminal
