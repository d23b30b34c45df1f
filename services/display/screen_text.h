// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's text as screen_rows reads it, kept up to date from what
// changed: a look re-reads only the cells whose video memory was written
// since the last look (each graphics cell matched against the character set
// again), and the whole screen when a register that places the text changed.
// It makes looking for a text once a frame (wait-text) cost next to nothing
// while the screen stands still.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/display.h"

namespace cga {

class ScreenText {
 public:
  // Brings the text up to date with `video`; returns whether any row's text
  // changed (always on the first look).
  bool update(const VideoAdapter& video);
  // A set of character codes, a bit a code.
  using Codes = std::array<uint64_t, 4>;
  // From now on a cell counts as changed only if the code it came to show
  // is one of `codes` (nullptr: any): a search for a text needs no others,
  // as a cell that came to show another character cannot be part of it.
  // The text is kept up to date whole either way.
  void count_changes_to(const Codes* codes) { watched_ = codes; }
  int rows() const { return geometry_.rows; }
  // Row `row` (from 0), `columns` bytes of character codes.
  std::string_view row(int row) const {
    return std::string_view(cells_).substr(static_cast<size_t>(row) * static_cast<size_t>(geometry_.columns),
                                           static_cast<size_t>(geometry_.columns));
  }
  // Whether the last update changed row `row`'s text; a whole reading (the
  // first look, a register moved the text) changes every row.
  bool row_changed(int row) const { return (changed_[static_cast<size_t>(row / 64)] >> (row % 64) & 1) != 0; }
  // Calls `visit(row, around)` for each row the last update changed, in
  // order, with the part of the row that a text of `length` characters
  // would overlap if it took in a changed cell.
  template <class Visit>
  void for_each_changed_row(int length, Visit&& visit) const {
    for (int half = 0; half < 2; ++half) {
      for (uint64_t bits = changed_[static_cast<size_t>(half)]; bits != 0; bits &= bits - 1) {
        const int r = half * 64 + __builtin_ctzll(bits);
        const int from = std::max(0, first_changed_[static_cast<size_t>(r)] - length + 1);
        const int to = std::min(geometry_.columns, last_changed_[static_cast<size_t>(r)] + length);
        visit(r, row(r).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
      }
    }
  }

 private:
  void read_all(const VideoAdapter& video);
  bool update_text(const VideoAdapter& video);
  bool update_graphics(const VideoAdapter& video);
  void match_pending(const VideoAdapter& video, bool& any);
  void set(int cell, char code, bool& any);
  bool watched(uint8_t code) const { return watched_ == nullptr || ((*watched_)[code >> 6] >> (code & 63) & 1) != 0; }
  void mark_changed(int cell);
  void mark_row_changed(int row);

  const Codes* watched_ = nullptr;
  bool valid_ = false;
  uint64_t registers_ = 0;  // the registers the text depends on, packed
  uint64_t seen_ = 0;       // video memory's count of writes at the last look
  TextGeometry geometry_;
  std::string cells_;              // row after row
  // Video memory as last read, for a text screen's codes (the even bytes of
  // the words on the screen): compared with memory in place, without
  // gathering its codes first.
  std::array<uint8_t, kVideoMemorySize> shadow_{};
  // The rows the last update changed, a bit a row (R6 has 7 bits: at most
  // 128 rows), and in each the first and last column changed.
  std::array<uint64_t, 2> changed_{};
  std::array<int16_t, 128> first_changed_{};
  std::array<int16_t, 128> last_changed_{};
  // Graphics cells to match again: a bit a column (at most 80), a pair a row.
  std::array<std::array<uint64_t, 2>, 25> pending_{};
};

}  // namespace cga
