#include "frontends/terminal/text_cells.h"

#include "display/cp437.h"
#include "display/display.h"

namespace cga::terminal {

namespace {

// Box-drawing glyphs whose horizontal stroke reaches the right edge, and the
// stroke that continues them into the second terminal column.
char32_t right_stroke(uint8_t code) {
  switch (code) {
    case 0xC4: case 0xDA: case 0xC0: case 0xC3: case 0xC2: case 0xC1: case 0xC5:  // single
    case 0xD6: case 0xD3: case 0xC7: case 0xD2: case 0xD0: case 0xD7:             // single across, double down
      return U'\u2500';
    case 0xCD: case 0xC9: case 0xC8: case 0xCC: case 0xCB: case 0xCA: case 0xCE:  // double
    case 0xD5: case 0xD4: case 0xC6: case 0xD1: case 0xCF: case 0xD8:             // double across, single down
      return U'\u2550';
    default:
      return 0;
  }
}

}  // namespace

WideGlyph wide_glyph(uint8_t code) {
  const char32_t glyph = screen_glyph(code);
  switch (code) {
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF:  // shades and full-width blocks
    case 0x16:                                                          // the thick bar spans the cell
      return {glyph, glyph};
    case 0xDD: return {U'\u2588', U' '};  // left half block: the first column is all of it
    case 0xDE: return {U' ', U'\u2588'};  // right half block
    default: break;
  }
  const char32_t stroke = right_stroke(code);
  return {glyph, stroke != 0 ? stroke : U' '};
}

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
  const int width = columns == 40 ? 2 : 1;  // terminal columns per cell
  const uint32_t border = kPalette[v.border()];
  TextView view{Grid(columns * width + 2, rows + 2, Cell{U' ', border, border}), {}};

  const int start = v.start_address();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const TextCell cell = text_cell(v, row, column, frame_count);
      const uint32_t fg = kPalette[cell.foreground];
      const uint32_t bg = kPalette[cell.background];
      const int x = 1 + column * width;
      if (width == 1) {
        view.grid.at(row + 1, x) = Cell{cell.hidden ? U' ' : screen_glyph(cell.code), fg, bg};
      } else {
        const WideGlyph wide = cell.hidden ? WideGlyph{U' ', U' '} : wide_glyph(cell.code);
        view.grid.at(row + 1, x) = Cell{wide.left, fg, bg};
        view.grid.at(row + 1, x + 1) = Cell{wide.right, fg, bg};
      }
    }
  }

  // The cursor shows only when it lies inside the cells on the screen.
  const int offset = (v.cursor_address() - start) & 0x3FFF;
  if (!v.cursor_hidden() && offset < rows * columns) {
    view.cursor.shown = true;
    view.cursor.row = 1 + offset / columns;
    view.cursor.column = 1 + (offset % columns) * width;
    view.cursor.block = (v.crtc[10] & 0x1F) <= 2;
  }
  return view;
}

}  // namespace cga::terminal
