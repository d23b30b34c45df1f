// SPDX-License-Identifier: GPL-2.0-or-later
// The painter writes only what changed, and nothing it writes for a cell
// can be taken by the terminal as a control sequence.
#include <gtest/gtest.h>

#include "display/cp437.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/text_cells.h"

namespace cga::terminal {
namespace {

// Splits terminal output into the painter's own sequences (CSI ... final
// byte) and the text between them; fails on any other control byte.
struct Parsed {
  std::vector<std::string> sequences;
  std::string text;
};

// Text from separate places on the screen is joined with nothing between, so cursor moves and
// colour changes never break up a run of glyphs in the text.
Parsed parse(const std::string& out) {
  Parsed p;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      EXPECT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << "only CSI sequences are written";
      // The scan starts after the '[', which at 0x5B is itself in the final-byte range 0x40 to
      // 0x7E and would end the sequence at once.
      size_t j = i + 2;
      while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
      p.sequences.push_back(out.substr(i, j + 1 - i));
      // The loop's own increment then steps past the final byte.
      i = j;
    } else {
      // Bytes from 0x80 up pass, since glyphs beyond ASCII are written as UTF-8; the unsigned type
      // keeps them from comparing as negative.
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte) << " at " << i;
      p.text += out[i];
    }
  }
  return p;
}

Grid every_byte() {
  Grid grid(32, 8);
  // 32 codes to a row: code 33 lands on row 1, column 1.
  for (int code = 0; code < 256; ++code) grid.at(code / 32, code % 32) = Cell{screen_glyph(static_cast<uint8_t>(code)), 0xFFFFFF, 0};
  return grid;
}

TEST(TerminalPainter, EveryByteIsWrittenAsItsGlyphAndNeverAsControl) {
  Painter painter;
  const Parsed p = parse(painter.paint(every_byte(), CursorPlace{}));
  EXPECT_NE(p.text.find("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"), std::string::npos);
  // This run crosses a row end: 127 is the last cell of row 3 and 128 the first of row 4.
  EXPECT_NE(p.text.find("⌂ÇüéâäàåçêëèïîìÄÅ"), std::string::npos);
}

TEST(TerminalPainter, RepaintsOnlyTheCellsThatChanged) {
  Painter painter;
  Grid grid(10, 3, Cell{U'.', 0xAAAAAA, 0});
  const CursorPlace cursor{true, 1, 4, false};
  EXPECT_FALSE(painter.paint(grid, cursor).empty());
  EXPECT_EQ(painter.paint(grid, cursor), "") << "an unchanged screen writes nothing";

  grid.at(2, 7) = Cell{U'Z', 0xFF5555, 0x0000AA};
  const Parsed p = parse(painter.paint(grid, cursor));
  EXPECT_EQ(p.text, "Z");
  const auto has = [&](const std::string& s) {
    return std::find(p.sequences.begin(), p.sequences.end(), s) != p.sequences.end();
  };
  // Positions in the output count from 1, so grid row 2, column 7 is "3;8", and the cursor at 1, 4
  // is "2;5".
  EXPECT_TRUE(has("\x1b[3;8H"));
  EXPECT_TRUE(has("\x1b[38;2;255;85;85;48;2;0;0;170m"));
  EXPECT_TRUE(has("\x1b[2;5H")) << "the cursor goes back to its place";

  // Only the cursor differs here, so no cell is written, and showing the cursor comes last.
  const Parsed moved = parse(painter.paint(grid, CursorPlace{true, 0, 0, false}));
  EXPECT_EQ(moved.text, "");
  EXPECT_EQ(moved.sequences.back(), "\x1b[?25h");

  // Once the painter forgets what it drew, the same grid is written in full: 10 x 3 cells, each
  // one ASCII byte, make 30.
  painter.forget();
  const Parsed all = parse(painter.paint(grid, cursor));
  EXPECT_EQ(all.sequences.front(), "\x1b[0m");
  EXPECT_EQ(all.text.size(), 30u);
}

TEST(TerminalPainter, LinesForTheEndResetTheColoursAtEachLineEnd) {
  Grid grid(3, 2, Cell{U'\u2592', 0x55FF55, 0x00AA00});
  // Equal neighbours share one colour sequence, and the reset comes before the line break, so each
  // line has to set its colours again.
  EXPECT_EQ(grid_lines(grid),
            "\x1b[38;2;85;255;85;48;2;0;170;0m▒▒▒\x1b[0m\r\n"
            "\x1b[38;2;85;255;85;48;2;0;170;0m▒▒▒\x1b[0m\r\n");
}

}  // namespace
}  // namespace cga::terminal
