#include "frontends/terminal/cells.h"

#include <algorithm>

namespace cga::terminal {

Grid::Grid(int width, int height, Cell fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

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

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace cga::terminal
