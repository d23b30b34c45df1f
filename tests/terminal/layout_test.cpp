// SPDX-License-Identifier: GPL-2.0-or-later
// Where the screen goes for terminals of every size.
#include <gtest/gtest.h>

#include "frontends/terminal/layout.h"

namespace cga::terminal {
namespace {

TEST(TerminalLayout, TextWhereTheColumnsAndAllRowsButOneFitANoticeBelowThat) {
  struct Case {
    int screen_columns, columns, rows;
    bool text;
    int shown_rows;
    bool notice;
  };
  const Case cases[] = {
      {80, 82, 27, true, 25, false}, {80, 80, 25, true, 25, false}, {80, 80, 24, true, 24, false},
      {80, 200, 60, true, 25, false}, {40, 40, 24, true, 24, false}, {40, 80, 25, true, 25, false},
      {80, 79, 25, false, 0, true},   {80, 80, 23, false, 0, true},  {40, 39, 30, false, 0, true},
      {80, 1, 1, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen_columns) + " on " + std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const Layout l = plan_layout({true, c.screen_columns, 25}, {c.columns, c.rows, 0, 0});
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.shown_rows, c.shown_rows);
    EXPECT_EQ(!l.notice.empty(), c.notice);
    EXPECT_LE(static_cast<int>(l.notice.size()), c.columns) << "the notice is one line";
    if (!l.text) {
      EXPECT_LE(l.picture_row + l.picture_rows, std::max(c.rows, 1));
    }
  }
  EXPECT_EQ(plan_layout({true, 80, 25}, {60, 20, 0, 0}).notice,
            "screen needs 80x24; terminal is 60x20");
  const Layout bottom = plan_layout({true, 80, 25}, {80, 24, 0, 0}, true);
  EXPECT_EQ(bottom.first_row, 1);
}

TEST(TerminalLayout, PicturesHaveTheWindowsShapeAndFillTheTerminal) {
  // The picture is the 640 x 200 area with 8 pixels and 8 scan lines of
  // border; it is the area that the window shows at 4:3.
  const double area = 4.0 / 3.0;
  EXPECT_NEAR(picture_shape() * (640.0 / 656.0) / (200.0 / 216.0), area, 1e-9);
  struct Case {
    int columns, rows, cell_width, cell_height;
  };
  const Case cases[] = {
      {80, 24, 0, 0},  {120, 50, 0, 0},  {80, 24, 9, 18},  {200, 30, 8, 16}, {100, 60, 10, 20},
      {80, 24, 6, 13}, {80, 25, 6, 13}, {100, 36, 6, 13}, {132, 43, 6, 13}, {200, 60, 6, 13},
  };
  for (const bool last_row_free : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + (last_row_free ? " images" : ""));
      TerminalSize terminal{c.columns, c.rows, c.cell_width, c.cell_height};
      terminal.last_row_free = last_row_free;
      const Layout l = plan_layout({false, 0, 0}, terminal);
      const double w = c.cell_width > 0 ? c.cell_width : 1.0;
      const double h = c.cell_width > 0 ? c.cell_height : 2.0;
      // Whole cells: within half a cell of the shape (an image is padded to it exactly).
      EXPECT_NEAR(l.picture_columns * w / (l.picture_rows * h), picture_shape(),
                  picture_shape() * (0.5 / l.picture_columns + 0.5 / l.picture_rows));
      const int room_rows = c.rows - (last_row_free ? 1 : 0);
      EXPECT_TRUE(l.picture_columns == c.columns || l.picture_rows == room_rows) << "as large as fits";
      EXPECT_LE(l.picture_column + l.picture_columns, c.columns);
      // An image that reached the last row would scroll the screen.
      EXPECT_LE(l.picture_row + l.picture_rows, room_rows);
    }
  }
  // So with a notice on the first row.
  TerminalSize small{60, 20, 6, 13};
  small.last_row_free = true;
  const Layout l = plan_layout({true, 80, 25}, small);
  EXPECT_EQ(l.picture_row, 1);
  EXPECT_LE(l.picture_row + l.picture_rows, 19);
}

TEST(TerminalLayout, OneRowShortShowsTheEdgeRowThatMatters) {
  RowChoice choice;
  const std::u32string status = U"Score: 0", labels = U"X 5 X", blank = U"";
  double t = 0;
  // The screen drawn: both edges new; the later (the labels) wins.
  EXPECT_TRUE(choice.bottom(status, labels, false, -1, 25, t));
  t += 3e6;  // nothing new: the labels along the bottom stay
  EXPECT_TRUE(choice.bottom(status, labels, false, -1, 25, t));
  // The status line changes: it is brought into view for a while.
  EXPECT_FALSE(choice.bottom(U"Score: 5", labels, false, -1, 25, t += 1e5));
  EXPECT_FALSE(choice.bottom(U"Score: 5", labels, false, -1, 25, t += 1e6));
  EXPECT_GE(choice.next_check_us(), t);
  EXPECT_TRUE(choice.bottom(U"Score: 5", labels, false, -1, 25, t += 2e6));
  // The cursor's row always shows.
  EXPECT_FALSE(choice.bottom(U"Score: 5", labels, false, 0, 25, t += 1e5));
  // A blank last row leaves the first in view.
  RowChoice menu;
  EXPECT_FALSE(menu.bottom(U"GLYPHEX", blank, true, 5, 25, 0));
  EXPECT_FALSE(menu.bottom(U"GLYPHEX", blank, true, 5, 25, 1e7));
}

}  // namespace
}  // namespace cga::terminal
