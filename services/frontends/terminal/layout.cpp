// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/layout.h"

#include <algorithm>
#include <cmath>

#include "display/shape.h"
#include "frontends/terminal/picture.h"

namespace cga::terminal {

// Decides where a screen goes in the terminal. plan_layout tries the text view first and otherwise
// has picture_size fit a picture, whose proportions come from picture_shape; these keep no state.
// RowChoice does: it remembers what the edge rows held and when each changed, and its answer has
// the form plan_layout takes as bottom_rows.
double picture_shape() {
  constexpr double kScanLine = static_cast<double>(kShapeHeight) / Frame::kHeight;  // 2.4
  return kPictureWidth / (kPictureHeight * kScanLine);
}

void picture_size(int room_columns, int room_rows, int cell_width, int cell_height, int& columns, int& rows) {
  columns = rows = 0;
  if (room_columns < 1 || room_rows < 1) return;
  // Width over height of one cell.
  const double cell = cell_width > 0 && cell_height > 0 ? static_cast<double>(cell_width) / cell_height : 0.5;
  // picture_shape() is about 1.265, so cells of 0.5 want about 2.53 columns per row: 24 rows take
  // 61 columns, but in a room 40 wide the picture becomes 40 x 16.
  const double wanted = picture_shape() / cell;  // columns per row
  rows = room_rows;
  columns = static_cast<int>(std::lround(rows * wanted));
  if (columns > room_columns) {
    columns = room_columns;
    rows = std::clamp(static_cast<int>(std::lround(columns / wanted)), 1, room_rows);
  }
  columns = std::clamp(columns, 1, room_columns);
}

Layout plan_layout(const ScreenShape& screen, const TerminalSize& terminal, bool bottom_rows) {
  Layout out;
  const int columns = terminal.columns;
  const int rows = terminal.rows;
  if (screen.text) {
    if (columns >= screen.columns && rows >= screen.rows - 1) {
      out.text = true;
      out.double_width = screen.columns == 40 && terminal.double_width_lines && columns >= 80;
      // Counted in double-width cells: 80 columns give a room of 40, and the side frames need 84.
      const int room = out.double_width ? columns / 2 : columns;
      out.frame_sides = room >= screen.columns + 2;
      out.frame_ends = rows >= screen.rows + 2;
      out.shown_rows = std::min(rows, screen.rows);
      out.first_row = out.shown_rows < screen.rows && bottom_rows ? screen.rows - out.shown_rows : 0;
      const int width = screen.columns + (out.frame_sides ? 2 : 0);
      // Points at the first screen cell, past the left frame: 80 columns in a room of 100 give
      // (100 - 82) / 2 + 1 = 10.
      out.left = (room - width) / 2 + (out.frame_sides ? 1 : 0);
      out.top = out.frame_ends ? 1 : 0;
      return out;
    }
    out.notice = "screen needs " + std::to_string(screen.columns) + "x" + std::to_string(screen.rows - 1) +
                 "; terminal is " + std::to_string(columns) + "x" + std::to_string(rows);
    // Cut to the terminal's width; the max keeps a negative width from turning into a huge size_t.
    out.notice.resize(std::min(out.notice.size(), static_cast<size_t>(std::max(columns, 0))));
    out.picture_row = 1;
  }
  const int room_rows = rows - (terminal.last_row_free ? 1 : 0);
  picture_size(columns, room_rows - out.picture_row, terminal.cell_width, terminal.cell_height, out.picture_columns,
               out.picture_rows);
  out.picture_column = (columns - out.picture_columns) / 2;
  // Centred only without a notice, which keeps row 0 with the picture directly below.
  if (out.notice.empty()) out.picture_row = std::max(room_rows - out.picture_rows, 0) / 2;
  return out;
}

bool RowChoice::bottom(const std::u32string& first, const std::u32string& last, bool last_blank,
                       int cursor_row, int rows, double now_us) {
  if (first != first_) {
    first_ = first;
    first_changed_us_ = now_us;
  }
  if (last != last_) {
    last_ = last;
    last_changed_us_ = now_us;
  }
  const bool want_first = cursor_row == 0 || now_us - first_changed_us_ < kRecentUs;
  const bool want_last = cursor_row == rows - 1 || now_us - last_changed_us_ < kRecentUs;
  // Both edges have a claim: the cursor decides first, then the later change, and equal times fall
  // to whether the last row is blank.
  if (want_first && want_last) {
    if (cursor_row == 0) return false;
    if (cursor_row == rows - 1) return true;
    if (last_changed_us_ != first_changed_us_) return last_changed_us_ > first_changed_us_;
    return !last_blank;
  }
  if (want_first) return false;
  if (want_last) return true;
  return !last_blank;
}

}  // namespace cga::terminal

namespace cga::terminal {

double RowChoice::next_check_us() const { return std::max(first_changed_us_, last_changed_us_) + kRecentUs; }

}  // namespace cga::terminal
