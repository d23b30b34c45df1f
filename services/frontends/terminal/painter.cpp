// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/painter.h"

#include "display/cp437.h"

namespace cga::terminal {

namespace {

void append_move(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

}  // namespace

namespace {

// Writes cells, changing the colours only when they differ from the last.
struct Pen {
  ColourDepth depth = ColourDepth::direct;
  bool colours_known = false;
  uint32_t fg = 0;
  uint32_t bg = 0;
  void write(std::string& out, const Cell& cell) {
    if (!colours_known || cell.fg != fg || cell.bg != bg) {
      append_colours(out, cell.fg, cell.bg, depth);
      fg = cell.fg;
      bg = cell.bg;
      colours_known = true;
    }
    append_utf8(out, cell.glyph);
  }
};

}  // namespace

std::string Painter::paint(const Grid& grid, const CursorPlace& cursor) {
  std::string out;
  const bool full = !valid_ || grid.width() != shown_.width() || grid.height() != shown_.height();
  if (full) out += "\x1b[0m\x1b[2J";

  // Where the terminal's cursor is (-1: not known) and what colours it writes in.
  int at_row = -1;
  int at_column = -1;
  Pen pen{depth_};
  for (int row = 0; row < grid.height(); ++row) {
    // A row that becomes (or stops being) a double-width line is set so,
    // then drawn whole.
    const bool line_changed = full ? grid.double_width(row) : grid.double_width(row) != shown_.double_width(row);
    if (line_changed) {
      if (out.empty()) out += "\x1b[?25l";
      append_move(out, row, 0);
      out += grid.double_width(row) ? "\x1b#6" : "\x1b#5";
      at_row = at_column = -1;
    }
    const int width = grid.row_width(row);
    for (int column = 0; column < width; ++column) {
      const Cell& cell = grid.at(row, column);
      if (!full && !line_changed && cell == shown_.at(row, column)) continue;
      if (out.empty()) out += "\x1b[?25l";  // no cursor flicker while drawing
      if (row != at_row || column != at_column) append_move(out, row, column);
      pen.write(out, cell);
      at_row = row;
      // After the last column the terminal waits to wrap: its place is not known.
      at_column = column + 1 < width ? column + 1 : -1;
    }
  }

  const bool drew = !out.empty();
  if (drew || !(cursor == shown_cursor_)) {
    if (cursor.shown) {
      if (full || cursor.block != shown_cursor_.block || !shown_cursor_.shown)
        out += cursor.block ? "\x1b[1 q" : "\x1b[3 q";
      append_move(out, cursor.row, cursor.column);
      out += "\x1b[?25h";
    } else {
      out += "\x1b[?25l";
    }
  }
  shown_ = grid;
  shown_cursor_ = cursor;
  valid_ = true;
  return out;
}

std::string grid_lines(const Grid& grid, ColourDepth depth) {
  std::string out;
  for (int row = 0; row < grid.height(); ++row) {
    Pen pen{depth};
    if (grid.double_width(row)) out += "\x1b#6";
    for (int column = 0; column < grid.row_width(row); ++column) {
      const Cell& cell = grid.at(row, column);
      pen.write(out, cell);
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace cga::terminal
