// SPDX-License-Identifier: GPL-2.0-or-later
// The text view read from video memory: glyphs, colours, blinking, the
// border, the cursor and the doubled cells of 40-column screens.
#include <gtest/gtest.h>

#include "display/display.h"
#include "frontends/terminal/layout.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/text_cells.h"

namespace cga::terminal {
namespace {

// The adapter is built afresh and returned by value, so a test can change its memory and registers
// without touching another test's screen. reset comes before load_mode, which then sets up the
// 80-column text mode.
VideoAdapter text80() {
  VideoAdapter v;
  v.reset();
  v.load_mode(VideoMode::text80);
  return v;
}

// Row and column count from zero, and a cell is two bytes: the code at the even offset, the
// attribute after it. columns must match the mode loaded: row 1, column 0 is byte 160 on an
// 80-column screen but byte 80 on a 40-column one. The offset is taken from the start of video
// memory, whatever start address the controller holds.
void put(VideoAdapter& v, int row, int column, uint8_t code, uint8_t attribute, int columns = 80) {
  const size_t cell = static_cast<size_t>(row * columns + column) * 2;
  v.memory[cell] = code;
  v.memory[cell + 1] = attribute;
}

TEST(TerminalTextCells, GlyphsAndColoursOfEveryKindOfCell) {
  struct Case {
    uint8_t code, attribute;
    char32_t glyph;
    uint32_t fg, bg;
  };
  // The low four bits of an attribute pick the foreground and the high bits the background: 0x1E
  // is colour 14, yellow, on colour 1, blue. Codes 0x00 and 0xFF both come out as a space but keep
  // their colours.
  const Case cases[] = {
      {'A', 0x07, U'A', 0xAAAAAA, 0x000000},
      {0x01, 0x1E, U'\u263A', 0xFFFF55, 0x0000AA},  // control codes show their glyphs
      {0x1B, 0x4F, U'\u2190', 0xFFFFFF, 0xAA0000},  // ESC is an arrow, never a sequence
      {0x0A, 0x06, U'\u25D9', 0xAA5500, 0x000000},  // brown, not dark yellow
      {0x00, 0x70, U' ', 0x000000, 0xAAAAAA},
      {0xFF, 0x07, U' ', 0xAAAAAA, 0x000000},
      {0xB1, 0x2A, U'\u2592', 0x55FF55, 0x00AA00},
      {0xE1, 0x07, U'\u00DF', 0xAAAAAA, 0x000000},
  };
  VideoAdapter v = text80();
  for (size_t i = 0; i < std::size(cases); ++i) put(v, 3, static_cast<int>(i), cases[i].code, cases[i].attribute);
  const TextView view = text_view(v, 0);
  // The size is asserted first, so that no cell is read from a grid of another shape.
  ASSERT_EQ(view.grid.width(), 80);
  ASSERT_EQ(view.grid.height(), 25);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Cell& cell = view.grid.at(3, static_cast<int>(i));
    EXPECT_EQ(cell.glyph, cases[i].glyph);
    EXPECT_EQ(cell.fg, cases[i].fg);
    EXPECT_EQ(cell.bg, cases[i].bg);
  }
}

// A blinking cell shows for 16 frames and is blank for the next 16. The frames tested are the
// edges of those spans: 0 and 15, 16 and 31, then 32, where the cycle starts again.
TEST(TerminalTextCells, BlinkingFollowsTheFrameCountAndBitSevenIsBrightBackgroundWithBlinkOff) {
  VideoAdapter v = text80();
  put(v, 0, 0, 'X', 0x9E);  // blinking yellow on blue
  EXPECT_EQ(text_view(v, 0).grid.at(0, 0).glyph, U'X');
  EXPECT_EQ(text_view(v, 15).grid.at(0, 0).glyph, U'X');
  EXPECT_EQ(text_view(v, 16).grid.at(0, 0).glyph, U' ');
  EXPECT_EQ(text_view(v, 31).grid.at(0, 0).glyph, U' ');
  EXPECT_EQ(text_view(v, 32).grid.at(0, 0).glyph, U'X');
  // The hidden phase blanks the glyph alone. The high digit of 0x9E is 9; bit 7 is the blink flag,
  // which leaves background 1, blue.
  EXPECT_EQ(text_view(v, 16).grid.at(0, 0).bg, 0x0000AAu);

  // With blinking off, all four high bits are the background, so 9 is bright blue. Frame 16 is
  // used because the glyph would be blank there if the cell still blinked.
  v.mode_control &= static_cast<uint8_t>(~mode_bits::blink);
  const Cell bright = text_view(v, 16).grid.at(0, 0);
  EXPECT_EQ(bright.glyph, U'X');
  EXPECT_EQ(bright.bg, 0x5555FFu);
}

TEST(TerminalTextCells, TheBorderFrameOnlyWhereThereIsRoomForIt) {
  VideoAdapter v = text80();
  v.color_select = 0x04;
  put(v, 0, 0, 'T', 0x07);
  put(v, 24, 79, 'Z', 0x07);
  // The cursor address counts cells, not bytes. Row 24 is the last row, the one a 24-row terminal
  // has to leave out.
  v.set_cursor_address(24 * 80 + 3);
  struct Case {
    int columns, rows;
    bool sides, ends;
    int top, left;
  };
  // The frame needs a cell on both sides, so 82 x 27 is the least that holds it and one spare
  // column and row, 81 x 26, give none. At 120 columns the text is centred, (120 - 80) / 2 = 20,
  // but with 50 rows it still starts at row 1, straight below the frame.
  const Case cases[] = {
      {82, 27, true, true, 1, 1}, {80, 25, false, false, 0, 0}, {80, 24, false, false, 0, 0},
      {81, 26, false, false, 0, 0}, {120, 50, true, true, 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const TextView view = text_view(v, 0);
    const Layout layout = plan_layout({true, 80, 25}, {c.columns, c.rows, 0, 0});
    ASSERT_TRUE(layout.text);
    CursorPlace cursor;
    const Grid grid = place_text(view, layout, c.columns, c.rows, cursor);
    EXPECT_EQ(layout.frame_sides, c.sides);
    EXPECT_EQ(layout.frame_ends, c.ends);
    EXPECT_EQ(grid.at(c.top, c.left).glyph, U'T');
    if (c.sides) {
      EXPECT_EQ(grid.at(c.top, c.left - 1).bg, 0xAA0000u);
    }
    if (c.ends) {
      EXPECT_EQ(grid.at(0, c.left).bg, 0xAA0000u);
    }
    // With 24 rows, row 24 of the text has no place in the grid, so the Z is looked up just where
    // it fits.
    if (c.rows >= 25) {
      EXPECT_EQ(grid.at(c.top + 24, c.left + 79).glyph, U'Z');
      EXPECT_TRUE(cursor.shown);
      EXPECT_EQ(cursor.row, c.top + 24);
      EXPECT_EQ(cursor.column, c.left + 3);
    } else {
      EXPECT_FALSE(cursor.shown) << "the cursor's row is not shown with the first rows";
    }
  }
}

TEST(TerminalTextCells, CursorInItsPlaceOrHidden) {
  VideoAdapter v = text80();
  v.set_cursor_address(5 * 80 + 7);
  TextView view = text_view(v, 0);
  EXPECT_TRUE(view.cursor.shown);
  EXPECT_EQ(view.cursor.row, 5);
  EXPECT_EQ(view.cursor.column, 7);
  EXPECT_FALSE(view.cursor.block);

  // Register 10 holds the cursor's first scan line in its low bits and its display mode in bits
  // 5-6. A start line of 0 makes the cursor fill the cell, which the view reports as a block.
  v.crtc[10] = 0x20 | 6;  // bits 5-6 = 01: no cursor
  EXPECT_FALSE(text_view(v, 0).cursor.shown);
  v.crtc[10] = 0;
  EXPECT_TRUE(text_view(v, 0).cursor.block);

  // Cells 0 to 1999 are shown, so address 2000 is one too far.
  v.set_cursor_address(25 * 80);  // past the last cell shown
  EXPECT_FALSE(text_view(v, 0).cursor.shown);
  v.crtc[12] = 0;  // start address moved: the same cursor is now on row 1
  v.crtc[13] = 80;
  // Registers 12 and 13 are the high and low bytes of the start address, now 80. The cursor at
  // 2000 is then 1920 cells into the view, which is row 24 counted from zero.
  view = text_view(v, 0);
  EXPECT_TRUE(view.cursor.shown);
  EXPECT_EQ(view.cursor.row, 24);
}

TEST(TerminalTextCells, FortyColumnCellsAreOneTerminalColumnEachCentred) {
  VideoAdapter v;
  v.reset();
  v.load_mode(VideoMode::text40);
  ASSERT_TRUE(standard_text_screen(v));
  const std::string word = "Tumbrix";
  for (size_t i = 0; i < word.size(); ++i) put(v, 0, static_cast<int>(i), static_cast<uint8_t>(word[i]), 0x07, 40);
  v.set_cursor_address(3);
  const TextView view = text_view(v, 0);
  EXPECT_EQ(view.grid.width(), 40);
  const Layout layout = plan_layout({true, 40, 25}, {80, 24, 0, 0});
  CursorPlace cursor;
  const Grid grid = place_text(view, layout, 80, 24, cursor);
  // The whole terminal row is searched, so a gap between letters or a doubled letter would make
  // the find fail. The margin is (80 - 40) / 2 = 20.
  std::u32string row;
  for (int c = 0; c < 80; ++c) row += grid.at(0, c).glyph;
  EXPECT_EQ(row.find(U"Tumbrix"), 20u) << "the text as written, in the middle";
  EXPECT_EQ(cursor.column, 20 + 3);
}

TEST(TerminalTextCells, OnlyTheStandardGeometriesAreText) {
  VideoAdapter v = text80();
  EXPECT_TRUE(standard_text_screen(v));
  // Each variant is a copy of the good screen with one aspect changed. Here 100 rows of two scan
  // lines (register 9 holds the last line's number) fill the same 200 lines as 25 rows of eight.
  VideoAdapter rows100 = v;
  rows100.crtc[6] = 100;
  rows100.crtc[9] = 1;
  EXPECT_FALSE(standard_text_screen(rows100));
  VideoAdapter graphics = v;
  graphics.load_mode(VideoMode::graphics320);
  EXPECT_FALSE(standard_text_screen(graphics));
  VideoAdapter off = v;
  off.mode_control &= static_cast<uint8_t>(~mode_bits::enable);
  EXPECT_FALSE(standard_text_screen(off));
  VideoAdapter mismatched = v;  // 80 columns asked of the 40-column clock
  mismatched.mode_control &= static_cast<uint8_t>(~mode_bits::hires_text);
  EXPECT_FALSE(standard_text_screen(mismatched));
}

}  // namespace
}  // namespace cga::terminal

namespace cga::terminal {
namespace {

// Where the terminal draws DEC double-width lines, a 40-column screen keeps
// the monitor's shape with its letters unspaced: each row a double-width
// line of the 40 cells, centred in double-width cells.
TEST(TerminalTextCells, FortyColumnsAsDoubleWidthLinesWhereTheTerminalHasThem) {
  VideoAdapter v;
  v.reset();
  v.load_mode(VideoMode::text40);
  const std::string word = "Tumbrix";
  for (size_t i = 0; i < word.size(); ++i) put(v, 0, static_cast<int>(i), static_cast<uint8_t>(word[i]), 0x07, 40);
  // A double-width line halves the columns: 100 become 50, and (50 - 40) / 2 = 5 is the left
  // margin, counted in double-width cells.
  TerminalSize terminal{100, 30, 0, 0};
  terminal.double_width_lines = true;
  const Layout layout = plan_layout({true, 40, 25}, terminal);
  ASSERT_TRUE(layout.double_width);
  EXPECT_TRUE(layout.frame_sides) << "50 double-width cells leave room for the frame";
  EXPECT_EQ(layout.left, 5);
  CursorPlace cursor;
  const Grid grid = place_text(text_view(v, 0), layout, 100, 30, cursor);
  EXPECT_TRUE(grid.double_width(1));
  EXPECT_EQ(grid.row_width(1), 50);
  EXPECT_EQ(grid.at(1, 5).glyph, U'T');
  EXPECT_EQ(grid.at(1, 6).glyph, U'u');

  Painter painter;
  const std::string out = painter.paint(grid, cursor);
  // Terminal rows count from one, so grid row 1 is addressed as row 2. The cursor must move there
  // before ESC # 6, which acts on the line the cursor is on.
  EXPECT_NE(out.find("\x1b[2;1H\x1b#6"), std::string::npos) << "the row is made a double-width line";
  EXPECT_NE(out.find("Tumbrix"), std::string::npos) << "its letters one after another";
  EXPECT_NE(grid_lines(grid).find("\x1b#6"), std::string::npos) << "and so in the last screen too";
  terminal.double_width_lines = false;
  EXPECT_FALSE(plan_layout({true, 40, 25}, terminal).double_width);
}

}  // namespace
}  // namespace cga::terminal
