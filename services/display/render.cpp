// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>

#include "display/display.h"
#include "display/font.h"

namespace cga {

namespace {

// Where a CRTC scan line lands in the frame. The frame's top is fixed
// relative to vertical sync: with the PC's own values, sync starts at line
// R7 * (R9 + 1) = 224, lasts 16 lines, and the frame begins 2 lines after it
// ends, which puts scan line 0 at frame row 20 out of a 262-line total. Any
// geometry with the same total and sync position lines up the same way.
struct Vertical {
  int total = 1;          // scan lines per frame
  int row_lines = 1;      // scan lines per character row
  int displayed = 0;      // active scan lines
  int first_line = 0;     // scan line shown at frame row 0
  int sync_start = 0;
};

Vertical vertical_of(const VideoAdapter& v) {
  Vertical out;
  out.row_lines = (v.crtc[9] & 0x1F) + 1;
  const int rows_total = (v.crtc[4] & 0x7F) + 1;
  out.total = rows_total * out.row_lines + (v.crtc[5] & 0x1F);
  const int rows_shown = std::min(v.crtc[6] & 0x7F, rows_total);
  out.displayed = rows_shown * out.row_lines;
  out.sync_start = (v.crtc[7] & 0x7F) * out.row_lines;
  out.first_line = (out.sync_start + 16 + 2) % out.total;
  return out;
}

// Frame pixels per character clock: 8 in 80-column text, 16 in 40-column
// text and both graphics modes (two bytes of memory per character there).
int char_width(const VideoAdapter& v) {
  if (v.graphics()) return 16;
  return (v.mode_control & mode_bits::hires_text) ? 8 : 16;
}

void draw_text_line(const VideoAdapter& v, int row, int line, uint64_t frame_count, uint32_t* out, int max_x) {
  const int columns = v.crtc[1];
  const int cw = char_width(v);
  const bool cursor_on = !v.cursor_hidden() && (frame_count / kCursorBlinkFrames) % 2 == 0;
  const int cursor_start = v.crtc[10] & 0x1F;
  const int cursor_end = v.crtc[11] & 0x1F;
  const bool cursor_line = cursor_start <= cursor_end ? (line >= cursor_start && line <= cursor_end)
                                                      : (line >= cursor_start || line <= cursor_end);
  const uint16_t cursor = v.cursor_address();
  const int glyph_line = line < 8 ? line : -1;
  for (int c = 0; c < columns; ++c) {
    const int x0 = c * cw;
    if (x0 >= max_x) break;
    const TextCell cell = text_cell(v, row, c, frame_count);
    const uint32_t fg = kPalette[cell.foreground];
    const uint32_t bg = kPalette[cell.background];
    uint8_t bits = glyph_line >= 0 && !cell.hidden ? kFont[cell.code][glyph_line] : 0;
    if (cursor_on && cursor_line && cell.address == (cursor & 0x3FFF)) bits = 0xFF;
    if (x0 + cw > max_x) {
      for (int x = x0; x < max_x; ++x) out[x] = (bits & (0x80 >> ((x - x0) * 8 / cw))) ? fg : bg;
      break;
    }
    uint32_t* p = out + x0;
    if (cw == 8) {
      for (int px = 0; px < 8; ++px) p[px] = (bits & (0x80 >> px)) ? fg : bg;
    } else {
      for (int px = 0; px < 8; ++px) p[2 * px] = p[2 * px + 1] = (bits & (0x80 >> px)) ? fg : bg;
    }
  }
}

// The 320x200 colours of pixel values 1-3 (facts sheet: R = c1, G = c0,
// I = bit 4, B = bit 5, or B = c0 with the colour switch's B/W bit).
std::array<uint32_t, 4> graphics320_colours(const VideoAdapter& v) {
  std::array<uint32_t, 4> out{};
  out[0] = kPalette[v.color_select & 0x0F];
  const int intensity = (v.color_select & 0x10) ? 8 : 0;
  for (int c = 1; c < 4; ++c) {
    const int red = (c & 2) ? 4 : 0;
    const int green = (c & 1) ? 2 : 0;
    int blue = (v.color_select & 0x20) ? 1 : 0;
    if (v.mode_control & mode_bits::bw) blue = (c & 1) ? 1 : 0;
    out[c] = kPalette[red | green | blue | intensity];
  }
  return out;
}

void draw_graphics_line(const VideoAdapter& v, int row, int line, uint32_t* out, int max_x) {
  const int columns = v.crtc[1];
  const bool hires = v.hires_graphics();
  const auto colours = graphics320_colours(v);
  const uint32_t lit = kPalette[v.color_select & 0x0F];
  // Each bank holds 8 KiB; the scan line's low bit picks the bank.
  const int bank = (line & 1) * 0x2000;
  for (int c = 0; c < columns; ++c) {
    const int x0 = c * 16;
    if (x0 >= max_x) break;
    const int base = ((v.start_address() + row * columns + c) * 2) & 0x1FFF;
    for (int b = 0; b < 2; ++b) {
      const uint8_t byte = v.memory[bank + ((base + b) & 0x1FFF)];
      for (int bit = 0; bit < 8; ++bit) {
        int x = x0 + b * 8 + bit;
        if (x >= max_x) break;
        if (hires) {
          out[x] = (byte & (0x80 >> bit)) ? lit : 0;
        } else {
          const int value = (byte >> (6 - (bit / 2) * 2)) & 3;
          out[x] = colours[value];
        }
      }
    }
  }
}

}  // namespace

TextGeometry text_geometry(const VideoAdapter& video) {
  // The vertical counter starts over after R4 + 1 rows, however many R6 asks for.
  const int rows_total = (video.crtc[4] & 0x7F) + 1;
  return TextGeometry{video.crtc[1], std::min(video.crtc[6] & 0x7F, rows_total)};
}

void render(const VideoAdapter& v, uint64_t frame_count, Frame& out) {
  std::fill(out.pixels.begin(), out.pixels.end(), 0u);
  if (!(v.mode_control & mode_bits::enable)) return;
  // In 640x200 the colour-select value is the foreground; border and 0 are black.
  const uint32_t border = v.hires_graphics() ? 0u : kPalette[v.border()];
  const Vertical vert = vertical_of(v);
  const int max_x = Frame::kWidth - Frame::kActiveX;
  for (int y = 0; y < Frame::kHeight; ++y) {
    uint32_t* line_out = out.pixels.data() + static_cast<size_t>(y) * Frame::kWidth;
    const int scan = (vert.first_line + y) % vert.total;
    if (scan >= vert.sync_start && scan < vert.sync_start + 16) continue;  // blanked in vertical sync
    std::fill(line_out, line_out + Frame::kWidth, border);
    if (scan >= vert.displayed) continue;
    const int row = scan / vert.row_lines;
    const int line = scan % vert.row_lines;
    uint32_t* active = line_out + Frame::kActiveX;
    if (v.graphics()) {
      draw_graphics_line(v, row, line, active, max_x);
    } else {
      draw_text_line(v, row, line, frame_count, active, max_x);
    }
  }
}

bool same_picture(const VideoAdapter& a, const VideoAdapter& b) {
  return a.mode_control == b.mode_control && a.color_select == b.color_select && a.crtc == b.crtc &&
         a.memory == b.memory;
}

Frame render(const VideoAdapter& video, uint64_t frame_count) {
  Frame frame;
  render(video, frame_count, frame);
  return frame;
}

}  // namespace cga
