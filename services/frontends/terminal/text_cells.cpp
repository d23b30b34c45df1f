// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/text_cells.h"

#include <algorithm>

#include "display/cp437.h"
#include "display/display.h"
#include "frontends/terminal/layout.h"

namespace cga::terminal {

// Decides from the adapter's registers whether the screen can be shown as text, turns video memory
// into a grid of coloured cells, and lays that grid out on the terminal. text_view takes its size
// from the registers unchecked, so standard_text_screen is the test to make first. place_text then
// needs only the TextView, and moves the cursor from screen cells to terminal cells.
bool standard_text_screen(const VideoAdapter& v) {
  if (v.graphics() || !(v.mode_control & mode_bits::enable)) return false;
  const int columns = v.crtc[1];
  const bool hires = v.mode_control & mode_bits::hires_text;
  if (!((columns == 80 && hires) || (columns == 40 && !hires))) return false;
  return (v.crtc[6] & 0x7F) == 25 && (v.crtc[9] & 0x1F) == 7;
}

TextView text_view(const VideoAdapter& v, uint64_t frame_count) {
  const int columns = v.crtc[1];
  const int rows = v.crtc[6] & 0x7F;
  TextView view{Grid(columns, rows), {}, kPalette[v.border()]};
  const int start = v.start_address();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const TextCell cell = text_cell(v, row, column, frame_count);
      view.grid.at(row, column) =
          Cell{cell.hidden ? U' ' : screen_glyph(cell.code), kPalette[cell.foreground], kPalette[cell.background]};
    }
  }
  // The cursor shows only when it lies inside the cells on the screen.
  const int offset = (v.cursor_address() - start) & 0x3FFF;
  // The mask wraps a cursor before the start address to a large offset, which fails this test.
  // With 80 columns, offset 165 is row 2, column 5; with no columns the test fails before the
  // divisions.
  if (!v.cursor_hidden() && offset < rows * columns) {
    view.cursor.shown = true;
    view.cursor.row = offset / columns;
    view.cursor.column = offset % columns;
    view.cursor.block = (v.crtc[10] & 0x1F) <= 2;
  }
  return view;
}

Grid place_text(const TextView& view, const Layout& layout, int columns, int rows, CursorPlace& cursor) {
  Grid out(columns, rows, Cell{U' ', 0x000000, 0x000000});
  if (layout.double_width)
    for (int y = 0; y < rows; ++y) out.set_double_width(y, true);
  const Cell frame{U' ', view.border, view.border};
  const int width = view.grid.width();
  const int left = layout.left - (layout.frame_sides ? 1 : 0);
  const int right = layout.left + width + (layout.frame_sides ? 1 : 0);
  const int top = layout.top - (layout.frame_ends ? 1 : 0);
  const int bottom = layout.top + layout.shown_rows + (layout.frame_ends ? 1 : 0);
  // Filled solid, edges cut to the terminal, before the text is copied over its inside; source
  // rows past the grid's end keep the border colour.
  for (int y = std::max(top, 0); y < std::min(bottom, rows); ++y)
    for (int x = std::max(left, 0); x < std::min(right, columns); ++x) out.at(y, x) = frame;
  for (int r = 0; r < layout.shown_rows; ++r) {
    const int y = layout.top + r;
    const int source = layout.first_row + r;
    if (y < 0 || y >= rows || source >= view.grid.height()) continue;
    for (int c = 0; c < width; ++c) {
      const int x = layout.left + c;
      if (x >= 0 && x < columns) out.at(y, x) = view.grid.at(source, c);
    }
  }
  cursor = view.cursor;
  // With first_row 3 and top 1, screen row 10 goes to terminal row 8.
  const int cursor_row = view.cursor.row - layout.first_row;
  cursor.shown = view.cursor.shown && cursor_row >= 0 && cursor_row < layout.shown_rows;
  cursor.row = layout.top + cursor_row;
  cursor.column = layout.left + view.cursor.column;
  return out;
}

}  // namespace cga::terminal
