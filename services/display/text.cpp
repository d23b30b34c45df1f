#include <unordered_map>

#include "display/display.h"
#include "display/font.h"

namespace cga {

namespace {

uint64_t pack(const std::array<uint8_t, 8>& rows) {
  uint64_t key = 0;
  for (uint8_t r : rows) key = (key << 8) | r;
  return key;
}

const std::unordered_map<uint64_t, int>& glyph_index() {
  static const std::unordered_map<uint64_t, int> index = [] {
    std::unordered_map<uint64_t, int> out;
    // Lowest code wins where glyphs repeat; blanks (0, 32, 255) read as 32.
    for (int code = 255; code >= 0; --code) out[pack(kFont[code])] = code;
    out[0] = 32;
    return out;
  }();
  return index;
}

// The 8x8 cell of the graphics screen at text row `row`, column `column`
// (from 0), each pixel lit when it is not 0.
std::array<uint8_t, 8> graphics_cell(const VideoAdapter& v, int row, int column) {
  std::array<uint8_t, 8> rows{};
  const bool hires = v.hires_graphics();
  for (int line = 0; line < 8; ++line) {
    const int y = row * 8 + line;
    const int offset = (y & 1) * 0x2000 + (y >> 1) * 80;
    uint8_t bits = 0;
    if (hires) {
      bits = v.memory[offset + column];
    } else {
      // Two bytes hold the cell's 8 pixels of two bits each.
      for (int b = 0; b < 2; ++b) {
        const uint8_t byte = v.memory[offset + column * 2 + b];
        for (int p = 0; p < 4; ++p)
          if ((byte >> (6 - 2 * p)) & 3) bits |= static_cast<uint8_t>(0x80 >> (b * 4 + p));
      }
    }
    rows[line] = bits;
  }
  return rows;
}

}  // namespace

int match_glyph(const std::array<uint8_t, 8>& rows) {
  const auto& index = glyph_index();
  const auto it = index.find(pack(rows));
  return it == index.end() ? -1 : it->second;
}

std::vector<std::string> screen_rows(const VideoAdapter& v) {
  std::vector<std::string> out;
  if (v.graphics()) {
    const int columns = v.hires_graphics() ? 80 : 40;
    for (int row = 0; row < 25; ++row) {
      std::string text(static_cast<size_t>(columns), ' ');
      for (int c = 0; c < columns; ++c) {
        const int code = match_glyph(graphics_cell(v, row, c));
        text[static_cast<size_t>(c)] = static_cast<char>(code < 0 ? ' ' : code);
      }
      out.push_back(std::move(text));
    }
    return out;
  }
  const TextGeometry g = text_geometry(v);
  for (int row = 0; row < g.rows; ++row) {
    std::string text(static_cast<size_t>(g.columns), ' ');
    for (int c = 0; c < g.columns; ++c) text[static_cast<size_t>(c)] = static_cast<char>(text_cell(v, row, c, 0).code);
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace cga
