// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/cells.h"

#include <algorithm>

namespace cga::terminal {

Grid::Grid(int width, int height, Cell fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill),
      double_width_(static_cast<size_t>(height_), 0) {}

void Grid::place(const Grid& other, int row, int column) {
  for (int r = 0; r < other.height(); ++r) {
    const int y = row + r;
    if (y < 0 || y >= height_) continue;
    for (int c = 0; c < other.width(); ++c) {
      const int x = column + c;
      if (x >= 0 && x < width_) at(y, x) = other.at(r, c);
    }
  }
}

void Grid::put_text(int row, int column, std::string_view text, uint32_t fg, uint32_t bg) {
  if (row < 0 || row >= height_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    const int x = column + static_cast<int>(i);
    if (x < 0) continue;
    if (x >= width_) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    // Only printable ASCII: the message line is ours, but a stray control
    // byte must never reach the terminal through it either.
    at(row, x) = Cell{byte >= 0x20 && byte < 0x7F ? char32_t{byte} : U'?', fg, bg};
  }
}

}  // namespace cga::terminal
