// SPDX-License-Identifier: GPL-2.0-or-later
// Where the screen goes in the terminal. A text screen is text wherever the
// terminal has its columns and all its rows but one, with the border as a
// one-cell frame only where there is room for it; below that, one line says
// what size is needed, with the screen as a reduced picture under it. A
// picture has the window's shape (its 640 x 200 area 4:3, as the monitor
// shows it), from the cell's size in pixels, and fills the terminal as far
// as it can.
#pragma once

#include <string>

namespace cga::terminal {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int cell_width = 0;  // pixels; 0 where the terminal has not told
  int cell_height = 0;
  bool double_width_lines = false;  // DEC double-width lines (ESC # 6) are drawn
  // Pictures keep off the last row: a sixel or kitty image leaves the cursor
  // on the row below it, and an image that ends on the last row scrolls the
  // whole screen up by one.
  bool last_row_free = false;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// What is to be shown: a text screen of `columns` x `rows` cells, or a picture.
struct ScreenShape {
  bool text = false;
  int columns = 80;
  int rows = 25;
};

struct Layout {
  bool text = false;  // the text view; otherwise a picture
  // Text: the screen's rows [first_row, first_row + shown_rows) with their
  // top left cell at terminal (top, left); the frame around them where set.
  int top = 0, left = 0;
  int first_row = 0, shown_rows = 0;
  bool frame_sides = false, frame_ends = false;
  // Every row a DEC double-width line: a 40-column screen in the monitor's
  // shape, its letters unspaced; `left` then counts double-width cells.
  bool double_width = false;
  // A picture: its place and size in cells (0 when nothing fits).
  int picture_row = 0, picture_column = 0;
  int picture_columns = 0, picture_rows = 0;
  std::string notice;  // the too-small line on row 0, or empty
};

// `bottom_rows`: with one row fewer than the screen, show its last rows
// rather than its first (see RowChoice).
Layout plan_layout(const ScreenShape& screen, const TerminalSize& terminal, bool bottom_rows = false);

// Width over height of the picture as the window shows it: the frame's
// kPictureWidth x kPictureHeight pixels (the area and its border), a scan
// line 2.4 times as tall as a 640-mode pixel is wide, so that the 640 x 200
// area inside is 4:3.
double picture_shape();

// The picture's cells for `columns` x `rows` of room, of picture_shape()
// from the cell's pixel size (cells twice as tall as wide where it is not
// known).
void picture_size(int room_columns, int room_rows, int cell_width, int cell_height, int& columns, int& rows);

// Which rows to show when the terminal has one row fewer than the screen.
// An edge row (the first or the last) that holds the cursor or has changed
// in the last two seconds is brought into view, the later change winning
// when both have; otherwise the last row shows when it holds anything, and
// the first row when the last is blank. So a status line is seen whenever it
// changes, and labels along the bottom (TUMBRIX's buckets) whenever nothing
// new is on the top row; no row is hidden for good.
class RowChoice {
 public:
  static constexpr double kRecentUs = 2e6;
  // `first`, `last`: what the edge rows hold (any text that changes when they
  // do); `last_blank`: whether the last shows nothing; `cursor_row`: -1 when hidden.
  bool bottom(const std::u32string& first, const std::u32string& last, bool last_blank,
              int cursor_row, int rows, double now_us);
  // When the choice may change without the screen changing (a change stops
  // being recent), or a huge value.
  double next_check_us() const;

 private:
  std::u32string first_, last_;
  double first_changed_us_ = -1e18, last_changed_us_ = -1e18;
};

}  // namespace cga::terminal
