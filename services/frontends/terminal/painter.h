// SPDX-License-Identifier: GPL-2.0-or-later
// Turns grids of cells into terminal output, writing only the cells that
// changed since the last paint. Every glyph is written as its character:
// the only control sequences in the output are the painter's own.
#pragma once

#include <string>

#include "frontends/terminal/cells.h"
#include "frontends/terminal/colours.h"

namespace cga::terminal {

class Painter {
 public:
  // What to write to make the terminal show `grid` (top left at the
  // terminal's home) with the cursor at `cursor`; empty when nothing changed.
  std::string paint(const Grid& grid, const CursorPlace& cursor);
  // The terminal was cleared, resized or drawn over: paint everything next time.
  void forget() { valid_ = false; }
  // The colours the terminal shows (24-bit until told).
  void set_depth(ColourDepth depth) {
    depth_ = depth;
    valid_ = false;
  }

 private:
  ColourDepth depth_ = ColourDepth::direct;
  Grid shown_;
  CursorPlace shown_cursor_;
  bool valid_ = false;
};

// `grid` as lines for the normal screen after the run: each row in its
// colours, the colours reset at each line's end, then a line break.
std::string grid_lines(const Grid& grid, ColourDepth depth = ColourDepth::direct);

}  // namespace cga::terminal
