// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/text_watch.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "display/display.h"
#include "display/font.h"

namespace cga {

namespace {

uint64_t load(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Bit i: whether byte i of `x` is 0.
unsigned zero_bytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const uint64_t high = ~(((x & kLow7) + kLow7) | x | kLow7);  // 80 hex in each byte that was 0
  return static_cast<unsigned>(((high >> 7) * 0x0102040810204080) >> 56);
}

// Four 320x200 cells' line, from its 8 bytes (the first byte lowest): the
// lit pixels of each cell, its left one highest, in bytes 0 to 3.
uint64_t lit_lines(uint64_t x) {
  x = (x | x >> 1) & 0x5555555555555555;  // a pixel is lit if either bit is
  x = (x | x >> 1) & 0x3333333333333333;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0F;  // each byte's four as a nibble
  x = (x & 0x000F000F000F000F) << 4 | (x >> 8 & 0x000F000F000F000F);  // a cell's two nibbles
  x = (x | x >> 8) & 0x0000FFFF0000FFFF;
  return (x | x >> 16) & 0x00000000FFFFFFFF;
}

}  // namespace

bool TextWatch::choose_anchor(std::string_view text) {
  if (text == text_) return anchor_ >= 0;
  text_ = text;
  anchor_ = -1;
  sifted_ = false;
  for (size_t i = 0; i < text.size() && anchor_ < 0; ++i) {
    const auto& glyph = kFont[static_cast<uint8_t>(text[i])];
    // The line to sift by: one with some pixels lit and some not, which
    // leaves out both the blank cells and the filled ones.
    int pick = -1;
    for (int line = 0; line < 8; ++line) {
      if (glyph[line] != 0 && glyph[line] != 0xFF) {
        pick = line;
        break;
      }
      if (glyph[line] != 0 && pick < 0) pick = line;
    }
    if (pick < 0) continue;
    anchor_ = static_cast<int>(i);
    line_ = pick;
    lit_ = glyph[pick];
  }
  return anchor_ >= 0;
}

void TextWatch::learn(std::string_view text) {
  if (text == learnt_) return;
  learnt_ = text;
  codes_ = {};
  const size_t n = text.size();
  skip_.fill(static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX)));
  for (size_t i = 0; i < n; ++i) {
    const auto code = static_cast<uint8_t>(text[i]);
    codes_[code >> 6] |= 1ull << (code & 63);
    if (i + 1 < n) skip_[code] = static_cast<uint16_t>(std::min<size_t>(n - 1 - i, UINT16_MAX));
  }
  // A text longer than the table's reach moves on by at least one.
  for (uint16_t& step : skip_) step = std::max<uint16_t>(step, 1);
}

bool TextWatch::found_in(std::string_view part) const {
  // The part around the changed cells is short: compared from the text's
  // last character, most places are passed over at once.
  const std::string_view text = learnt_;
  const size_t n = text.size();
  if (n == 0) return true;
  const char last = text[n - 1];
  for (size_t at = 0; at + n <= part.size(); at += skip_[static_cast<uint8_t>(part[at + n - 1])])
    if (part[at + n - 1] == last && part[at] == text[0] && part.compare(at, n - 1, text.substr(0, n - 1)) == 0)
      return true;
  return false;
}

bool TextWatch::shows(const VideoAdapter& video, std::string_view text, bool again) {
  // Most looks: again, on the text screen of the last call, whose text was
  // learnt then (kept apart from the rest, a look that finds nothing new
  // costs the update and little more).
  if (again && learnt_last_ && !video.graphics()) return screen_.update(video) && found_around_changes(text.size());
  return shows_anew(video, text, again);
}

bool TextWatch::found_around_changes(size_t length) const {
  // Only a changed row can show the text now, around a changed cell.
  bool found = false;
  screen_.for_each_changed_row(static_cast<int>(length),
                               [&](int, std::string_view around) { found = found || found_in(around); });
  return found;
}

bool TextWatch::shows_anew(const VideoAdapter& video, std::string_view text, bool again) {
  if (video.graphics() && choose_anchor(text)) {
    learnt_last_ = false;
    return shows_in_graphics(video, text, again);
  }
  sifted_ = false;
  // Again: the text of the last call, learnt then if that call was here.
  if (!again || !learnt_last_) learn(text);
  learnt_last_ = true;
  // A cell that came to show a character the text does not hold cannot
  // have made it appear.
  screen_.count_changes_to(&codes_);
  if (!screen_.update(video) && again) return false;
  if (again) return found_around_changes(text.size());
  bool found = false;
  for (int row = 0; row < screen_.rows() && !found; ++row) found = screen_.row(row).find(text) != std::string_view::npos;
  return found;
}

void TextWatch::sift(const VideoAdapter& video, int row, int first, int count) {
  // `count` cells from `first`, a multiple of 8, within one word of bits.
  const uint8_t* line = video.memory.data() + VideoAdapter::graphics_row_offset(row * 8 + line_);
  // Blank cells are most of a screen, and never the anchor (its line has
  // a pixel lit).
  uint64_t found = 0;
  if (video.hires_graphics()) {
    for (int k = 0; k < count; k += 8) {
      const uint64_t bytes = load(line + first + k);
      if (bytes != 0) found |= static_cast<uint64_t>(zero_bytes(bytes ^ (lit_ * 0x0101010101010101ull))) << k;
    }
  } else {
    for (int k = 0; k < count; k += 4) {
      const uint64_t bytes = load(line + 2 * (first + k));
      if (bytes != 0) found |= static_cast<uint64_t>(zero_bytes(lit_lines(bytes) ^ (lit_ * 0x01010101ull)) & 0xF) << k;
    }
  }
  const uint64_t range = (count == 64 ? ~0ull : (1ull << count) - 1) << (first % 64);
  uint64_t& bits = candidates_[static_cast<size_t>(row)][static_cast<size_t>(first / 64)];
  bits = (bits & ~range) | (found << (first % 64) & range);
}

bool TextWatch::shows_in_graphics(const VideoAdapter& video, std::string_view text, bool again) {
  const int columns = video.hires_graphics() ? 80 : 40;
  const auto mode = static_cast<uint8_t>(video.mode_control & (mode_bits::graphics | mode_bits::hires_gfx));
  uint32_t rows = (1u << 25) - 1;  // the rows of cells whose candidates are read
  if (!sifted_ || mode != mode_) {
    sifted_ = true;
    mode_ = mode;
    for (int row = 0; row < 25; ++row) {
      sift(video, row, 0, std::min(columns, 64));
      if (columns > 64) sift(video, row, 64, columns - 64);
    }
  } else if (video.memory.changes() != seen_) {
    // Only the sifting line of each row can change the candidates: its 80
    // bytes are five blocks, each sifted again if it was written. A row of
    // cells none of whose lines was written cannot show the text now if it
    // did not before.
    const int per_block = VideoMemory::kBlockBytes / (video.hires_graphics() ? 1 : 2);
    if (!video.memory.few_changed_since(seen_)) {
      // Much was drawn (a fill, a clear): the five blocks of each row's
      // sifting line, and every row's candidates.
      // A line written mostly (a fill's) is sifted in one go, as a
      // whole screen is.
      constexpr int kBlocksALine = 80 / VideoMemory::kBlockBytes;
      for (int row = 0; row < 25; ++row) {
        const int block = VideoAdapter::graphics_row_offset(row * 8 + line_) / VideoMemory::kBlockBytes;
        unsigned written = 0;
        for (int k = 0; k < kBlocksALine; ++k)
          if (video.memory.block_changed(block + k) > seen_) written |= 1u << k;
        if (std::popcount(written) >= 3) {
          sift(video, row, 0, std::min(columns, 64));
          if (columns > 64) sift(video, row, 64, columns - 64);
          continue;
        }
        for (; written != 0; written &= written - 1)
          sift(video, row, std::countr_zero(written) * per_block, per_block);
      }
    } else {
      // A few blocks: the rows of cells they lie in, and the sifting
      // lines among them.
      if (again) rows = 0;
      video.memory.for_each_changed_block(seen_, [&](int block) {
        const auto [y, byte] = VideoMemory::graphics_place(block);
        if (y < 0) return;
        rows |= 1u << (y / 8);
        if (y % 8 == line_) sift(video, y / 8, byte / VideoMemory::kBlockBytes * per_block, per_block);
      });
    }
  } else if (again) {
    return false;
  }
  seen_ = video.memory.changes();
  // The candidates are few: every one in a row written since is read again,
  // since the rest of its text may have been written meanwhile.
  const int length = static_cast<int>(text.size());
  for (; rows != 0; rows &= rows - 1) {
    const int row = std::countr_zero(rows);
    for (int half = 0; half < 2; ++half) {
      for (uint64_t bits = candidates_[static_cast<size_t>(row)][static_cast<size_t>(half)]; bits != 0;
           bits &= bits - 1) {
        const int start = half * 64 + __builtin_ctzll(bits) - anchor_;
        if (start < 0 || start + length > columns) continue;
        int i = 0;
        while (i < length && graphics_screen_code(video, row, start + i) == static_cast<uint8_t>(text[i])) ++i;
        if (i == length) return true;
      }
    }
  }
  return false;
}

}  // namespace cga
