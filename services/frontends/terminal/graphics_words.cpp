// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/graphics_words.h"

#include <algorithm>
#include <cmath>

#include "display/cp437.h"
#include "frontends/terminal/picture.h"

namespace cga::terminal {

namespace {

struct Read {
  int code = -1;  // -1: not a character
  bool blank = false;
  uint32_t fg = 0, bg = 0;
};

// One 8x8 cell: the glyph it shows, if its lit pixels are all of one value.
Read read_cell(const VideoAdapter& v, const Frame& frame, int row, int column, int columns) {
  const int bits = v.hires_graphics() ? 1 : 2;
  const int frame_step = 640 / (columns * 8);  // frame pixels per screen pixel
  std::array<uint8_t, 8> rows{};
  int lit_value = 0;
  int lit_x = -1, lit_y = 0, dark_x = -1, dark_y = 0;
  for (int line = 0; line < 8; ++line) {
    for (int px = 0; px < 8; ++px) {
      const int x = column * 8 + px;
      const int y = row * 8 + line;
      const int value = v.pixel(x, y, bits);
      if (value == 0) {
        if (dark_x < 0) dark_x = x, dark_y = y;
        continue;
      }
      if (lit_value != 0 && value != lit_value) return {};
      lit_value = value;
      if (lit_x < 0) lit_x = x, lit_y = y;
      rows[static_cast<size_t>(line)] |= static_cast<uint8_t>(0x80 >> px);
    }
  }
  Read out;
  const auto colour = [&](int x, int y) { return frame.at(Frame::kActiveX + x * frame_step, Frame::kActiveY + y); };
  if (dark_x >= 0) out.bg = colour(dark_x, dark_y);
  if (lit_x < 0) {
    out.blank = true;
    out.code = ' ';
    return out;
  }
  out.fg = colour(lit_x, lit_y);
  out.code = match_glyph(rows);
  if (out.code < 0x21 || out.code > 0x7E || dark_x < 0) out.code = -1;
  return out;
}

bool alphanumeric(int code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

}  // namespace

std::vector<WordRun> graphics_words(const VideoAdapter& v, const Frame& frame) {
  std::vector<WordRun> out;
  if (!v.graphics()) return out;
  const int columns = v.hires_graphics() ? 80 : 40;
  constexpr int kMaxGap = 2;  // blanks between words
  for (int row = 0; row < 25; ++row) {
    WordRun run;
    int gap = 0;
    bool has_alnum = false;
    const auto finish = [&] {
      if (!run.cells.empty() && has_alnum) {
        run.cells.resize(run.cells.size() - static_cast<size_t>(gap));  // no trailing blanks
        out.push_back(run);
      }
      run = WordRun{};
      gap = 0;
      has_alnum = false;
    };
    for (int column = 0; column < columns; ++column) {
      const Read cell = read_cell(v, frame, row, column, columns);
      const bool fits = !run.cells.empty() && cell.bg == run.cells.front().bg;
      if (cell.code > 0 && !cell.blank) {
        if (!run.cells.empty() && !fits) finish();
        if (run.cells.empty()) {
          run.row = row;
          run.column = column;
        }
        run.cells.push_back(Cell{screen_glyph(static_cast<uint8_t>(cell.code)), cell.fg, cell.bg});
        has_alnum = has_alnum || alphanumeric(cell.code);
        gap = 0;
      } else if (cell.blank && fits && gap < kMaxGap) {
        run.cells.push_back(Cell{U' ', cell.bg, cell.bg});
        ++gap;
      } else {
        finish();
      }
    }
    finish();
  }
  return out;
}

void erase_words(const std::vector<WordRun>& runs, int text_columns, Frame& frame) {
  const int cell_px = 640 / text_columns;
  for (const WordRun& run : runs) {
    for (size_t i = 0; i < run.cells.size(); ++i) {
      const int x0 = Frame::kActiveX + (run.column + static_cast<int>(i)) * cell_px;
      const int y0 = Frame::kActiveY + run.row * 8;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + cell_px; ++x)
          frame.pixels[static_cast<size_t>(y) * Frame::kWidth + x] = run.cells[i].bg;
    }
  }
}

void place_words(const std::vector<WordRun>& runs, int text_columns, Grid& grid) {
  if (grid.width() < 1 || grid.height() < 1) return;
  const double cell_px = 640.0 / text_columns;
  // With fewer terminal rows than text rows two rows of words can fall on
  // one terminal row: the later goes to the next row down that no other
  // text row has taken (or up, at the bottom), so neither is lost.
  std::vector<int> taken(static_cast<size_t>(grid.height()), -1);
  for (const WordRun& run : runs) {
    const double middle_y = Frame::kActiveY + run.row * 8 + 4 - kPictureTop;
    int y = std::clamp(static_cast<int>(middle_y / kPictureHeight * grid.height()), 0, grid.height() - 1);
    const auto free = [&](int row) { return taken[static_cast<size_t>(row)] < 0 || taken[static_cast<size_t>(row)] == run.row; };
    if (!free(y)) {
      int other = -1;
      for (int d = 1; d < grid.height() && other < 0; ++d) {
        if (y + d < grid.height() && free(y + d)) other = y + d;
        else if (y - d >= 0 && free(y - d)) other = y - d;
      }
      if (other < 0) continue;
      y = other;
    }
    taken[static_cast<size_t>(y)] = run.row;
    // The run's first character at the column where it stands on the
    // picture, whatever its length: a line being typed does not move, and
    // lines aligned on the screen stay aligned. Only a run that would pass
    // the picture's right edge is moved left to fit.
    const auto length = static_cast<int>(run.cells.size());
    const double start_x = Frame::kActiveX + run.column * cell_px - kPictureLeft;
    int x = static_cast<int>(std::lround(start_x / kPictureWidth * grid.width()));
    x = std::clamp(x, 0, std::max(grid.width() - length, 0));
    for (int i = 0; i < length && x + i < grid.width(); ++i) grid.at(y, x + i) = run.cells[static_cast<size_t>(i)];
  }
}

}  // namespace cga::terminal
