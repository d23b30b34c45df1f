// SPDX-License-Identifier: GPL-2.0-or-later
// Screen modes, colours, the viewport and the cursor: what the PC's video
// services and the language run-time keep.
#include <algorithm>

#include "runtime/runtime.h"

namespace cga {

namespace {
constexpr int kRows = 25;
}

void Runtime::set_screen(int mode, int colour_switch, int active_page, int visual_page) {
  VideoAdapter& v = machine_.video();
  text_.mode = mode;
  if (mode == 0) {
    v.load_mode(text_.columns == 40 ? VideoMode::text40 : VideoMode::text80);
  } else if (mode == 1) {
    text_.columns = 40;
    v.load_mode(VideoMode::graphics320);
    // The colour switch turns on the cyan/red/white set of 320x200 (3D8 bit 2).
    if (colour_switch != 0) v.mode_control |= mode_bits::bw;
    // Background black, palette 1.
    v.color_select = 0x20;
  } else {
    text_.columns = 80;
    v.load_mode(VideoMode::graphics640);
  }
  // Text pages: 2 KiB each in 40 columns (8 pages), 4 KiB in 80 (4 pages).
  const int page_size = mode != 0 ? 0 : text_.columns == 40 ? 0x800 : 0x1000;
  page_offset_ = active_page * page_size;
  const int start = visual_page * page_size / 2;
  v.crtc[12] = static_cast<uint8_t>((start >> 8) & 0x3F);
  v.crtc[13] = static_cast<uint8_t>(start & 0xFF);
  text_.foreground = mode == 0 ? 7 : 3;
  text_.background = 0;
  // All of memory at once: one mark of it as written, not one a byte.
  uint8_t* memory = v.memory.data();
  std::fill_n(memory, kVideoMemorySize, uint8_t{0});
  if (mode == 0) {
    for (int i = 0; i < kVideoMemorySize; i += 2) {
      memory[i] = ' ';
      memory[i + 1] = 0x07;
    }
  }
  text_.top = 1;
  text_.bottom = kRows;
  text_.row = 1;
  text_.column = 1;
  show_cursor(text_.cursor_visible);
}

void Runtime::set_width(int columns) {
  VideoAdapter& v = machine_.video();
  const uint8_t border = static_cast<uint8_t>(v.color_select & 0x0F);
  if (text_.mode != 0) {
    // In the graphics modes the width picks the mode: 40 is 320x200, 80 is 640x200.
    set_screen(columns == 40 ? 1 : 2, 0, 0, 0);
    return;
  }
  const int foreground = text_.foreground;
  const int background = text_.background;
  text_.columns = columns;
  set_screen(0, 0, 0, 0);
  // The width changes the mode, not the colours the program chose.
  text_.foreground = foreground;
  text_.background = background;
  v.color_select = static_cast<uint8_t>((v.color_select & 0xF0) | border);
  clear_viewport();
}

void Runtime::set_text_colours(int foreground, int background) {
  text_.foreground = foreground;
  text_.background = background;
}

void Runtime::set_border(int colour) {
  VideoAdapter& v = machine_.video();
  v.color_select = static_cast<uint8_t>((v.color_select & 0xF0) | (colour & 0x0F));
}

void Runtime::set_graphics_colours(int background, int palette) {
  VideoAdapter& v = machine_.video();
  v.color_select = static_cast<uint8_t>((background & 0x0F) | ((palette & 1) ? 0x20 : 0));
}

void Runtime::set_viewport(int top, int bottom) {
  text_.top = top;
  text_.bottom = bottom;
  text_.row = top;
  text_.column = 1;
  sync_cursor();
}

void Runtime::move_cursor(int row, int column) {
  text_.row = row;
  text_.column = column;
  sync_cursor();
}

void Runtime::show_cursor(bool visible) {
  VideoAdapter& v = machine_.video();
  text_.cursor_visible = visible;
  // R10 bits 5-6 = 01: no cursor; the start line stays in bits 0-4.
  v.crtc[10] = static_cast<uint8_t>((v.crtc[10] & 0x1F) | (visible ? 0x00 : 0x20));
  sync_cursor();
}

void Runtime::sync_cursor() {
  if (text_.mode != 0) return;
  const int column = std::min(text_.column, text_.columns);
  const int cell = page_offset_ / 2 + (text_.row - 1) * text_.columns + (column - 1);
  machine_.video().set_cursor_address(static_cast<uint16_t>(cell & 0x3FFF));
}

}  // namespace cga
