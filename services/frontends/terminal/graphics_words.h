// SPDX-License-Identifier: GPL-2.0-or-later
// The words on a graphics screen: cells that the display's glyph matching
// reads as characters (a prompt, a number) are printed in the terminal as
// real characters in their colours, where the picture of the rest is drawn
// around them, so that a program's questions read as text in any terminal.
#pragma once

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "frontends/terminal/cells.h"

namespace cga::terminal {

// A run of text along one row of the graphics screen's 8x8 cells.
struct WordRun {
  int row = 0;     // text row, from 0
  int column = 0;  // first text column, from 0
  std::vector<Cell> cells;
};

// The runs of words on a graphics screen: printable characters (with single
// or double blanks between words) drawn in one colour on one background,
// holding at least one letter or digit. `frame` is the screen rendered.
std::vector<WordRun> graphics_words(const VideoAdapter& video, const Frame& frame);

// Paints the runs' cells in their background colour, so that the picture
// drawn around the words does not draw them too.
void erase_words(const std::vector<WordRun>& runs, int text_columns, Frame& frame);

// Writes `runs` into `grid`, the picture's cells, of the frame's area
// kPicture* drawn over `grid`'s whole size: each run on the terminal row
// through the middle of its text row, starting at the column where its
// first character stands on the picture, one terminal column a character.
void place_words(const std::vector<WordRun>& runs, int text_columns, Grid& grid);

}  // namespace cga::terminal
