// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/screen_text.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cga {

namespace {

// What screen_code and the geometry read besides memory: the columns, the
// row counts, the start address and the mode bits. The cursor and the
// colours are left out: they move and change without changing the text.
uint64_t text_registers(const VideoAdapter& v) {
  // R1, R4 and R6 where they lie in a word of R0-R7 (its first byte lowest,
  // as in every word read here), R12 and R13 moved to its bytes 2 and 3,
  // the mode bits into byte 0: a compare a look.
  uint64_t low, high;
  std::memcpy(&low, v.crtc.data(), 8);
  std::memcpy(&high, v.crtc.data() + 8, 8);
  return (low & 0x00FF00FF0000FF00) | (high & 0x0000FFFF00000000) >> 16 |
         static_cast<uint64_t>(v.mode_control & (mode_bits::graphics | mode_bits::hires_gfx));
}

// Bytes 0, 2, 4 and 6 of a word, in its low half.
uint64_t even_bytes(uint64_t x) {
  x &= 0x00FF00FF00FF00FF;
  x = (x | x >> 8) & 0x0000FFFF0000FFFF;
  return (x | x >> 16) & 0x00000000FFFFFFFF;
}

// The codes of sixteen cells (the even bytes of 32) into `out`.
void gather_sixteen(const uint8_t* words, char* out) {
#if defined(__SSE2__)
  // Each word's code in its low byte, packed to bytes (none saturates).
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), low_bytes);
  const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 16)), low_bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
#else
  for (int half = 0; half < 2; ++half) {
    uint64_t low, high;
    std::memcpy(&low, words + 16 * half, 8);
    std::memcpy(&high, words + 16 * half + 8, 8);
    const uint64_t codes = even_bytes(low) | even_bytes(high) << 32;
    std::memcpy(out + 8 * half, &codes, 8);
  }
#endif
}

}  // namespace

void ScreenText::read_all(const VideoAdapter& video) {
  geometry_ = screen_text_geometry(video);
  changed_ = {};
  for (int row = 0; row < geometry_.rows; ++row) mark_row_changed(row);
  if (!video.graphics()) {
    // Cell L is the word (start + L) mod 8192, as text_cell reads it.
    const int cells = geometry_.rows * geometry_.columns;
    const int start = video.start_address();
    cells_.resize(static_cast<size_t>(cells));
    for (int cell = 0; cell < cells;) {
      const int word = (start + cell) & 0x1FFF;
      if (cell + 16 <= cells && word + 16 <= 0x2000) {
        // Sixteen codes at once: the even bytes of 32.
        std::memcpy(shadow_.data() + word * 2, video.memory.data() + word * 2, 32);
        gather_sixteen(video.memory.data() + word * 2, cells_.data() + cell);
        cell += 16;
      } else if (cell + 8 <= cells && word + 8 <= 0x2000) {
        // Eight codes at once: the even bytes of 16.
        uint64_t low, high;
        std::memcpy(&low, video.memory.data() + word * 2, 8);
        std::memcpy(&high, video.memory.data() + word * 2 + 8, 8);
        std::memcpy(shadow_.data() + word * 2, &low, 8);
        std::memcpy(shadow_.data() + word * 2 + 8, &high, 8);
        const uint64_t codes = even_bytes(low) | even_bytes(high) << 32;
        std::memcpy(cells_.data() + cell, &codes, 8);
        cell += 8;
      } else {
        shadow_[static_cast<size_t>(word) * 2] = video.memory[static_cast<size_t>(word) * 2];
        cells_[static_cast<size_t>(cell++)] = static_cast<char>(video.memory[static_cast<size_t>(word) * 2]);
      }
    }
    return;
  }
  // A graphics screen is mostly blank (a mode set clears it): only the cells
  // with a lit pixel are matched, found 8 bytes at a time.
  cells_.assign(static_cast<size_t>(geometry_.rows) * static_cast<size_t>(geometry_.columns), ' ');
  const int bytes_a_cell = video.hires_graphics() ? 1 : 2;
  const uint8_t* memory = video.memory.bytes().data();
  for (int y = 0; y < 200; ++y) {
    const uint8_t* line = memory + VideoAdapter::graphics_row_offset(y);
    for (int at = 0; at < 80; at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, line + at, 8);
      if (word == 0) continue;
      for (int column = at / bytes_a_cell; column < (at + 8) / bytes_a_cell; ++column)
        pending_[static_cast<size_t>(y / 8)][static_cast<size_t>(column / 64)] |= 1ull << (column % 64);
    }
  }
  bool any = false;
  match_pending(video, any);
}

void ScreenText::match_pending(const VideoAdapter& video, bool& any) {
  for (int row = 0; row < 25; ++row) {
    for (int half = 0; half < 2; ++half) {
      uint64_t& bits = pending_[static_cast<size_t>(row)][static_cast<size_t>(half)];
      while (bits != 0) {
        const int column = half * 64 + __builtin_ctzll(bits);
        bits &= bits - 1;
        set(row * geometry_.columns + column, static_cast<char>(graphics_screen_code(video, row, column)), any);
      }
    }
  }
}

void ScreenText::set(int cell, char code, bool& any) {
  char& shown = cells_[static_cast<size_t>(cell)];
  if (shown == code) return;
  shown = code;
  if (!watched(static_cast<uint8_t>(code))) return;
  mark_changed(cell);
  any = true;
}

void ScreenText::mark_changed(int cell) {
  const int row = cell / geometry_.columns;
  const int column = cell % geometry_.columns;
  uint64_t& bits = changed_[static_cast<size_t>(row / 64)];
  const uint64_t bit = 1ull << (row % 64);
  auto& first = first_changed_[static_cast<size_t>(row)];
  auto& last = last_changed_[static_cast<size_t>(row)];
  if (!(bits & bit)) {
    bits |= bit;
    first = last = static_cast<int16_t>(column);
    return;
  }
  first = std::min(first, static_cast<int16_t>(column));
  last = std::max(last, static_cast<int16_t>(column));
}

void ScreenText::mark_row_changed(int row) {
  changed_[static_cast<size_t>(row / 64)] |= 1ull << (row % 64);
  first_changed_[static_cast<size_t>(row)] = 0;
  last_changed_[static_cast<size_t>(row)] = static_cast<int16_t>(geometry_.columns - 1);
}

bool ScreenText::update_text(const VideoAdapter& video) {
  // Cell number L of the screen is the word (start + L) mod 8192 of memory;
  // a screen of more than 8192 cells shows some words twice.
  const int cells = geometry_.rows * geometry_.columns;
  const int start = video.start_address();
  constexpr int kWords = VideoMemory::kBlockBytes / 2;
  bool any = false;
  // A screen of at most 8192 cells shows each word once: its words' bytes
  // as last read (shadow_) are compared with memory's as they lie, the
  // attributes masked off, and the codes gathered only where they differ.
  const bool once = cells <= 0x2000;
  constexpr uint64_t kCodeBytes = 0x00FF00FF00FF00FF;
  // Eight cells from `first` (within the screen, not across the end of
  // memory): their codes are the even bytes of 16, compared with what was
  // read of them eight at a time.
  const auto compare_eight = [&](int first, int word) {
    uint64_t low, high, kept;
    const uint8_t* bytes = video.memory.data() + word * 2;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + 8, 8);
    if (once) {
      uint64_t was_low, was_high;
      uint8_t* was = shadow_.data() + word * 2;
      std::memcpy(&was_low, was, 8);
      std::memcpy(&was_high, was + 8, 8);
      if ((((low ^ was_low) | (high ^ was_high)) & kCodeBytes) == 0) return;
      std::memcpy(was, bytes, 16);
    }
    const uint64_t codes = even_bytes(low) | even_bytes(high) << 32;
    char* at = cells_.data() + first;
    std::memcpy(&kept, at, 8);
    if (codes == kept) return;
    std::memcpy(at, &codes, 8);
    for (uint64_t differ = codes ^ kept; differ != 0;) {
      const int byte = __builtin_ctzll(differ) / 8;
      differ &= ~(0xFFull << (8 * byte));
      if (!watched(static_cast<uint8_t>(codes >> (8 * byte)))) continue;
      mark_changed(first + byte);
      any = true;
    }
  };
  if (!video.memory.few_changed_since(seen_)) {
    // Much was written (a clear, a scroll): the whole screen, eight cells
    // at a time, rather than block by block.
    int cell = 0;
    if (once && start + cells <= 0x2000) {
      // The screen's words one after another in memory (no wrap): sixteen
      // cells at a time, since even then most stand as last read (the
      // blank rows).
      const uint8_t* now = video.memory.data() + start * 2;
      const uint8_t* was = shadow_.data() + start * 2;
      for (; cell + 16 <= cells; cell += 16) {
        uint64_t a[4], b[4];
        std::memcpy(a, now + cell * 2, 32);
        std::memcpy(b, was + cell * 2, 32);
        if ((((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) & kCodeBytes) == 0) continue;
        compare_eight(cell, start + cell);
        compare_eight(cell + 8, start + cell + 8);
      }
    }
    while (cell < cells) {
      const int word = (start + cell) & 0x1FFF;
      if (cell + 8 <= cells && word + 8 <= 0x2000) {
        compare_eight(cell, word);
        cell += 8;
      } else {
        shadow_[static_cast<size_t>(word) * 2] = video.memory[static_cast<size_t>(word) * 2];
        set(cell++, static_cast<char>(video.memory[static_cast<size_t>(word) * 2]), any);
      }
    }
    return any;
  }
  // A block visited twice compares equal the second time.
  video.memory.for_each_logged_block(seen_, [&](int block) {
    const int first = (block * kWords - start) & 0x1FFF;
    if (cells <= 0x2000 && first >= cells && first + kWords <= 0x2000) return;  // not on the screen
    if (cells <= 0x2000 && first + kWords <= cells) {
      compare_eight(first, block * kWords);  // eight cells one after another
      return;
    }
    for (int word = block * kWords; word < (block + 1) * kWords; ++word) {
      const auto code = static_cast<char>(video.memory[static_cast<size_t>(word) * 2]);
      shadow_[static_cast<size_t>(word) * 2] = static_cast<uint8_t>(code);
      for (int cell = (word - start) & 0x1FFF; cell < cells; cell += 0x2000) set(cell, code, any);
    }
  });
  return any;
}

bool ScreenText::update_graphics(const VideoAdapter& video) {
  // A block lies within one scan line: 80 bytes a line, 100 lines a bank,
  // the even lines in the first bank and the odd ones in the second. Each
  // cell is matched once, however many of its lines were written.
  // A block's cells are 8 (320x200) or 16 (640x200) columns from a
  // multiple of 8 or 16: never across the 64 columns of a pending word.
  const int shift = video.hires_graphics() ? 0 : 1;
  const uint64_t cells = video.hires_graphics() ? 0xFFFF : 0xFF;
  video.memory.for_each_changed_block(seen_, [&](int block) {
    const auto [y, byte] = VideoMemory::graphics_place(block);
    if (y < 0) return;  // not shown
    const int first = byte >> shift;
    pending_[static_cast<size_t>(y / 8)][static_cast<size_t>(first / 64)] |= cells << (first % 64);
  });
  bool any = false;
  match_pending(video, any);
  return any;
}

bool ScreenText::update(const VideoAdapter& video) {
  const uint64_t registers = text_registers(video);
  if (!valid_ || registers != registers_) {
    valid_ = true;
    registers_ = registers;
    seen_ = video.memory.changes();
    read_all(video);
    return true;
  }
  changed_ = {};
  if (video.memory.changes() == seen_ || geometry_.columns == 0) {
    seen_ = video.memory.changes();
    return false;
  }
  const bool any = video.graphics() ? update_graphics(video) : update_text(video);
  seen_ = video.memory.changes();
  return any;
}

}  // namespace cga
