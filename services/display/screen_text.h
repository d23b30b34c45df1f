// The screen's text as screen_rows reads it, kept up to date from what
// changed: a look re-reads only the cells whose video memory was written
// since the last look (each graphics cell matched against the character set
// again), and the whole screen when a register that places the text changed.
// It makes looking for a text once a frame (wait-text) cost next to nothing
// while the screen stands still.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"

namespace cga {

class ScreenText {
 public:
  // Brings the text up to date with `video`; returns whether any row's text
  // changed (always on the first look).
  bool update(const VideoAdapter& video);
  int rows() const { return geometry_.rows; }
  // Row `row` (from 0), `columns` bytes of character codes.
  std::string_view row(int row) const {
    return std::string_view(cells_).substr(static_cast<size_t>(row) * static_cast<size_t>(geometry_.columns),
                                           static_cast<size_t>(geometry_.columns));
  }
  // Whether the last update changed row `row`'s text; a whole reading (the
  // first look, a register moved the text) changes every row.
  bool row_changed(int row) const { return changed_[static_cast<size_t>(row)] != 0; }

 private:
  void read_all(const VideoAdapter& video);
  bool update_text(const VideoAdapter& video);
  bool update_graphics(const VideoAdapter& video);
  void match_pending(const VideoAdapter& video, bool& any);
  void set(int cell, char code, bool& any);

  bool valid_ = false;
  uint64_t registers_ = 0;  // the registers the text depends on, packed
  uint64_t seen_ = 0;       // video memory's count of writes at the last look
  TextGeometry geometry_;
  std::string cells_;              // row after row
  std::vector<uint8_t> changed_;   // a flag a row
  // Graphics cells to match again: a bit a column (at most 80), a pair a row.
  std::array<std::array<uint64_t, 2>, 25> pending_{};
};

}  // namespace cga
