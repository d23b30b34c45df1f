// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal shows, cell by cell: one glyph and two 24-bit colours
// per terminal column and row. Text screens, pictures in symbols and the
// front-end's own message line all become a Grid, so one painter diffs and
// draws them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cga::terminal {

struct Cell {
  char32_t glyph = U' ';
  uint32_t fg = 0xAAAAAA;  // 0xRRGGBB
  uint32_t bg = 0x000000;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Where the terminal's own cursor goes; the adapter's cursor is shown there.
struct CursorPlace {
  bool shown = false;
  int row = 0;      // terminal rows and columns from 0
  int column = 0;
  bool block = false;  // a full-height cursor (start line 0..2) rather than an underline
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

class Grid {
 public:
  Grid() = default;
  Grid(int width, int height, Cell fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  // Copies `other` in with its top left at (row, column), clipped to this grid.
  void place(const Grid& other, int row, int column);
  // Writes plain ASCII text from (row, column), clipped at the right edge.
  void put_text(int row, int column, std::string_view text, uint32_t fg, uint32_t bg);
  // A row drawn as a DEC double-width line: only its first width() / 2
  // cells show, each two terminal columns wide.
  void set_double_width(int row, bool on) { double_width_[static_cast<size_t>(row)] = on; }
  bool double_width(int row) const { return double_width_[static_cast<size_t>(row)] != 0; }
  // The cells a row shows.
  int row_width(int row) const { return double_width(row) ? width_ / 2 : width_; }

  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  size_t index(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(column);
  }
  int width_ = 0;
  int height_ = 0;
  std::vector<Cell> cells_;
  std::vector<uint8_t> double_width_;
};

}  // namespace cga::terminal
