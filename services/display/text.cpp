// SPDX-License-Identifier: GPL-2.0-or-later
#include <array>
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "display/font.h"

namespace cga {

namespace {

// The 8 rows as one key, the top row highest.
uint64_t pack(const std::array<uint8_t, 8>& rows) {
  uint64_t key;
  std::memcpy(&key, rows.data(), sizeof key);
  return __builtin_bswap64(key);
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
// (from 0) as the glyph key: its 8 lines from the top, a byte each, a bit
// lit where the pixel is not 0. A line is a byte of memory in 640x200, two
// (four pixels of two bits each) in 320x200.
uint64_t graphics_cell(const VideoAdapter& v, int row, int column) {
  // Even lines in the first bank, odd ones in the second, 80 bytes a line.
  const uint8_t* even = v.memory.bytes().data() + row * 4 * 80;
  const uint8_t* odd = even + 0x2000;
  uint64_t key = 0;
  if (v.hires_graphics()) {
    for (int k = 0; k < 4; ++k) key = (key << 16) | static_cast<uint64_t>(even[k * 80 + column]) << 8 | odd[k * 80 + column];
    return key;
  }
  // The four even lines' 16 bits in one word and the four odd ones' in
  // another, then each line's eight pixels to a bit each, in all four lines
  // at once: a pixel is lit if either of its bits is, and the lit bits are
  // gathered to the low byte of their line.
  const uint8_t* at = even + column * 2;
  const auto line = [at](int offset) -> uint64_t {
    uint16_t two;
    std::memcpy(&two, at + offset, 2);
    return __builtin_bswap16(two);  // the left pixels high
  };
  const uint64_t e = line(0) << 48 | line(80) << 32 | line(160) << 16 | line(240);
  const uint64_t o = line(0x2000) << 48 | line(0x2000 + 80) << 32 | line(0x2000 + 160) << 16 | line(0x2000 + 240);
  const auto lit = [](uint64_t x) {
    x = (x | x >> 1) & 0x5555555555555555;
    x = (x | x >> 1) & 0x3333333333333333;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0F;
    return (x | x >> 4) & 0x00FF00FF00FF00FF;
  };
  return lit(e) << 8 | lit(o);
}

int match_key(uint64_t key) {
  if (key == 0) return ' ';  // most cells of a picture: nothing to look up
  static const GlyphIndex index;
  return index.find(key);
}

}  // namespace

int match_glyph(const std::array<uint8_t, 8>& rows) { return match_key(pack(rows)); }

int graphics_screen_code(const VideoAdapter& v, int row, int column) {
  const int code = match_key(graphics_cell(v, row, column));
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
