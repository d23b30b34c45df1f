#include <array>
#include <cstdint>

#include "display/display.h"
#include "display/font.h"

namespace cga {

namespace {

uint64_t pack(const std::array<uint8_t, 8>& rows) {
  uint64_t key = 0;
  for (uint8_t r : rows) key = (key << 8) | r;
  return key;
}

// The glyphs by their 8 rows, in a small open-addressed table: a cell is
// looked up at every change of a graphics screen that wait-text watches.
class GlyphIndex {
 public:
  GlyphIndex() {
    // Lowest code wins where glyphs repeat; blanks (0, 32, 255) read as 32.
    for (int code = 0; code < 256; ++code) {
      const uint64_t key = pack(kFont[code]);
      if (key != 0) insert(key, code);
    }
  }
  int find(uint64_t key) const {
    for (size_t slot = hash(key);; slot = (slot + 1) % kSlots) {
      if (codes_[slot] < 0) return -1;
      if (keys_[slot] == key) return codes_[slot];
    }
  }

 private:
  static constexpr size_t kSlots = 1024;  // at most 255 glyphs: short probes
  static size_t hash(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54); }
  void insert(uint64_t key, int code) {
    size_t slot = hash(key);
    while (codes_[slot] >= 0) {
      if (keys_[slot] == key) return;
      slot = (slot + 1) % kSlots;
    }
    keys_[slot] = key;
    codes_[slot] = static_cast<int16_t>(code);
  }
  std::array<uint64_t, kSlots> keys_{};
  std::array<int16_t, kSlots> codes_ = [] {
    std::array<int16_t, kSlots> empty{};
    empty.fill(-1);
    return empty;
  }();
};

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
      // A pixel is lit when either of its two bits is; then the eight
      // even bits close up into a byte.
      unsigned pair = (static_cast<unsigned>(v.memory[static_cast<size_t>(offset + column * 2)]) << 8) |
                      v.memory[static_cast<size_t>(offset + column * 2 + 1)];
      if (pair == 0) continue;  // most lines of a picture's cells
      pair = (pair | (pair >> 1)) & 0x5555;
      pair = (pair | (pair >> 1)) & 0x3333;
      pair = (pair | (pair >> 2)) & 0x0F0F;
      pair = (pair | (pair >> 4)) & 0x00FF;
      lit = static_cast<uint8_t>(pair);
    }
    rows[static_cast<size_t>(line)] = lit;
  }
  return rows;
}

}  // namespace

int match_glyph(const std::array<uint8_t, 8>& rows) {
  const uint64_t key = pack(rows);
  if (key == 0) return ' ';  // most cells of a picture: nothing to look up
  static const GlyphIndex index;
  return index.find(key);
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
