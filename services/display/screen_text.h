// The screen's text as screen_rows reads it, kept up to date from what
// changed: a look re-reads only the cells whose video memory was written
// since the last look (each graphics cell matched against the character set
// again), and the whole screen when a register that places the text changed.
// It makes looking for a text once a frame (wait-text) cost next to nothing
// while the screen stands still.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

namespace cga {

class ScreenText {
 public:
  // Brings the rows up to date with `video`; returns whether any row's text
  // changed (always on the first look).
  bool update(const VideoAdapter& video);
  const std::vector<std::string>& rows() const { return rows_; }
  // Whether the last update changed row `row`'s text (from 0); a whole
  // reading (the first look, a register moved the text) changes every row.
  bool row_changed(int row) const { return changed_[static_cast<size_t>(row)] != 0; }

 private:
  void read_all(const VideoAdapter& video);
  void collect_text_cells(const VideoAdapter& video, int block);
  void collect_graphics_cells(const VideoAdapter& video, int block);
  void add_cell(int row, int column);

  bool valid_ = false;
  uint64_t registers_ = 0;  // the registers the text depends on, packed
  uint64_t seen_ = 0;       // video memory's count of writes at the last look
  TextGeometry geometry_;
  std::vector<std::string> rows_;
  std::vector<uint8_t> changed_;  // a flag a row
  std::vector<int> pending_;      // cells to re-read, as row * columns + column
  std::vector<uint8_t> queued_;   // a flag a cell: already in pending_
};

}  // namespace cga
