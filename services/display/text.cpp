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
// (from 0), each pixel lit when it is not 0: a byte a scan line in 640x200,
// two (four pixels of two bits each) in 320x200.
std::array<uint8_t, 8> graphics_cell(const VideoAdapter& v, int row, int column) {
  std::array<uint8_t, 8> rows{};
  const bool hires = v.hires_graphics();
  for (int line = 0; line < 8; ++line) {
    const int offset = VideoAdapter::graphics_row_offset(row * 8 + line);
    uint8_t lit = 0;
    if (hires) {
      lit = v.memory[static_cast<size_t>(offset + column)];
    } else {
      const int pair = (v.memory[static_cast<size_t>(offset + column * 2)] << 8) |
                       v.memory[static_cast<size_t>(offset + column * 2 + 1)];
      for (int px = 0; px < 8; ++px)
        if ((pair >> (14 - 2 * px)) & 3) lit |= static_cast<uint8_t>(0x80 >> px);
    }
    rows[static_cast<size_t>(line)] = lit;
  }
  return rows;
}

}  // namespace

int match_glyph(const std::array<uint8_t, 8>& rows) {
  const auto& index = glyph_index();
  const auto it = index.find(pack(rows));
  return it == index.end() ? -1 : it->second;
}

int graphics_screen_code(const VideoAdapter& v, int row, int column) {
  const int code = match_glyph(graphics_cell(v, row, column));
  return code < 0 ? ' ' : code;
}

TextGeometry screen_text_geometry(const VideoAdapter& v) {
  // The graphics modes show 25 rows of 8x8 cells, 40 or 80 a row.
  return v.graphics() ? TextGeometry{v.hires_graphics() ? 80 : 40, 25} : text_geometry(v);
}

std::vector<std::string> screen_rows(const VideoAdapter& v) {
  const TextGeometry g = screen_text_geometry(v);
  std::vector<std::string> out;
  for (int row = 0; row < g.rows; ++row) {
    std::string text(static_cast<size_t>(g.columns), ' ');
    for (int c = 0; c < g.columns; ++c) text[static_cast<size_t>(c)] = static_cast<char>(screen_code(v, row, c));
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace cga
