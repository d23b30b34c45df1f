// The text view read from video memory: glyphs, colours, blinking, the
// border, the cursor and the doubled cells of 40-column screens.
#include <gtest/gtest.h>

#include "display/display.h"
#include "frontends/terminal/text_cells.h"

namespace cga::terminal {
namespace {

VideoAdapter text80() {
  VideoAdapter v;
  v.reset();
  v.load_mode(VideoMode::text80);
  return v;
}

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
  ASSERT_EQ(view.grid.width(), kTextViewColumns);
  ASSERT_EQ(view.grid.height(), kTextViewRows);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Cell& cell = view.grid.at(4, 1 + static_cast<int>(i));
    EXPECT_EQ(cell.glyph, cases[i].glyph);
    EXPECT_EQ(cell.fg, cases[i].fg);
    EXPECT_EQ(cell.bg, cases[i].bg);
  }
}

TEST(TerminalTextCells, BlinkingFollowsTheFrameCountAndBitSevenIsBrightBackgroundWithBlinkOff) {
  VideoAdapter v = text80();
  put(v, 0, 0, 'X', 0x9E);  // blinking yellow on blue
  EXPECT_EQ(text_view(v, 0).grid.at(1, 1).glyph, U'X');
  EXPECT_EQ(text_view(v, 15).grid.at(1, 1).glyph, U'X');
  EXPECT_EQ(text_view(v, 16).grid.at(1, 1).glyph, U' ');
  EXPECT_EQ(text_view(v, 31).grid.at(1, 1).glyph, U' ');
  EXPECT_EQ(text_view(v, 32).grid.at(1, 1).glyph, U'X');
  EXPECT_EQ(text_view(v, 16).grid.at(1, 1).bg, 0x0000AAu);

  v.mode_control &= static_cast<uint8_t>(~mode_bits::blink);
  const Cell bright = text_view(v, 16).grid.at(1, 1);
  EXPECT_EQ(bright.glyph, U'X');
  EXPECT_EQ(bright.bg, 0x5555FFu);
}

TEST(TerminalTextCells, BorderIsAFrameOfCellsInTheBorderColour) {
  VideoAdapter v = text80();
  v.color_select = 0x04;
  const Grid grid = text_view(v, 0).grid;
  for (int c = 0; c < grid.width(); ++c) {
    EXPECT_EQ(grid.at(0, c).bg, 0xAA0000u);
    EXPECT_EQ(grid.at(grid.height() - 1, c).bg, 0xAA0000u);
  }
  for (int r = 0; r < grid.height(); ++r) {
    EXPECT_EQ(grid.at(r, 0).bg, 0xAA0000u);
    EXPECT_EQ(grid.at(r, grid.width() - 1).bg, 0xAA0000u);
  }
  EXPECT_EQ(grid.at(1, 1).bg, 0x000000u);
}

TEST(TerminalTextCells, CursorInItsPlaceOrHidden) {
  VideoAdapter v = text80();
  v.set_cursor_address(5 * 80 + 7);
  TextView view = text_view(v, 0);
  EXPECT_TRUE(view.cursor.shown);
  EXPECT_EQ(view.cursor.row, 6);
  EXPECT_EQ(view.cursor.column, 8);
  EXPECT_FALSE(view.cursor.block);

  v.crtc[10] = 0x20 | 6;  // bits 5-6 = 01: no cursor
  EXPECT_FALSE(text_view(v, 0).cursor.shown);
  v.crtc[10] = 0;
  EXPECT_TRUE(text_view(v, 0).cursor.block);

  v.set_cursor_address(25 * 80);  // past the last cell shown
  EXPECT_FALSE(text_view(v, 0).cursor.shown);
  v.crtc[12] = 0;  // start address moved: the same cursor is now on row 1
  v.crtc[13] = 80;
  view = text_view(v, 0);
  EXPECT_TRUE(view.cursor.shown);
  EXPECT_EQ(view.cursor.row, 25);
}

TEST(TerminalTextCells, FortyColumnCellsAreTwoTerminalColumnsWide) {
  VideoAdapter v;
  v.reset();
  v.load_mode(VideoMode::text40);
  ASSERT_TRUE(standard_text_screen(v));
  const uint8_t codes[] = {'A', 0xC9, 0xCD, 0xBB, 0xDB, 0xDD, 0xDE, 0xC7};
  for (int i = 0; i < 8; ++i) put(v, 0, i, codes[i], 0x07, 40);
  v.set_cursor_address(3);
  const TextView view = text_view(v, 0);
  EXPECT_EQ(view.grid.width(), kTextViewColumns);
  const std::u32string expected = U"A ╔═══╗ ███  █╟─";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.grid.at(1, 1 + static_cast<int>(i)).glyph, expected[i]);
  }
  EXPECT_EQ(view.cursor.column, 1 + 3 * 2);
}

TEST(TerminalTextCells, OnlyTheStandardGeometriesAreText) {
  VideoAdapter v = text80();
  EXPECT_TRUE(standard_text_screen(v));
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
