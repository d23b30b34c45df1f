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

char32_t glyph_of(uint8_t code) {
  // 00 and FF draw blank; a NUL must never be written, and a no-break space
  // is drawn oddly by some terminals.
  if (code == 0x00 || code == 0xFF) return U' ';
  return kCp437[code];
}

WideGlyph wide_glyph(uint8_t code) {
  const char32_t glyph = glyph_of(code);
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

  const bool blink_enabled = v.mode_control & mode_bits::blink;
  const bool blink_off = (frame_count / kBlinkFrames) % 2 == 1;
  const int start = v.start_address();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int cell = (start + row * columns + column) & 0x3FFF;
      const uint8_t code = v.memory[static_cast<size_t>((cell * 2) & 0x3FFF)];
      const uint8_t attr = v.memory[static_cast<size_t>((cell * 2 + 1) & 0x3FFF)];
      const uint32_t fg = kPalette[attr & 0x0F];
      // Bit 7 is either blinking or the background's intensity, by 3D8 bit 5.
      const uint32_t bg = kPalette[blink_enabled ? (attr >> 4) & 0x07 : (attr >> 4) & 0x0F];
      const bool hidden = blink_enabled && (attr & 0x80) && blink_off;
      const int x = 1 + column * width;
      if (width == 1) {
        view.grid.at(row + 1, x) = Cell{hidden ? U' ' : glyph_of(code), fg, bg};
      } else {
        const WideGlyph wide = hidden ? WideGlyph{U' ', U' '} : wide_glyph(code);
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
