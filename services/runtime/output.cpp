// SPDX-License-Identifier: GPL-2.0-or-later
// Text output: characters into video memory at the cursor, line ends,
// scrolling inside the viewport, and reading characters back.
#include <algorithm>
#include <array>

#include "display/display.h"
#include "display/font.h"
#include "runtime/runtime.h"

namespace cga {

int Runtime::cell_offset(int row, int column) const {
  return (page_offset_ + ((row - 1) * text_.columns + (column - 1)) * 2) & 0x3FFF;
}

uint8_t Runtime::text_attribute() const {
  // Foregrounds 16-31 blink; backgrounds 8-15 show as background - 8 while
  // the mode control register enables blinking, as it does in every mode set.
  return static_cast<uint8_t>((text_.foreground & 0x0F) | ((text_.background & 0x07) << 4) |
                              (text_.foreground >= 16 ? 0x80 : 0));
}

namespace {

// Four pixels of one bit each as four of two bits, in colour 3.
constexpr std::array<uint8_t, 16> kDoubled = [] {
  std::array<uint8_t, 16> out{};
  for (int nibble = 0; nibble < 16; ++nibble)
    for (int px = 0; px < 4; ++px)
      if (nibble & (8 >> px)) out[static_cast<size_t>(nibble)] |= static_cast<uint8_t>(0xC0 >> (2 * px));
  return out;
}();

}  // namespace

void Runtime::put_cell(int row, int column, uint8_t code) {
  auto& memory = machine_.video().memory;
  if (text_.mode == 0) {
    // Character and attribute: one write of two bytes for the adapter's marks.
    uint8_t* cell = memory.span(static_cast<size_t>(cell_offset(row, column)), 2);
    cell[0] = code;
    cell[1] = text_attribute();
    return;
  }
  put_graphics_cell(row, column, code);
}

// The glyph's 8x8 pixels in the text colour (3, or lit in mode 2), the rest
// 0: a line is a byte in mode 2, and two in mode 1, where each pixel's bit
// is doubled.
void Runtime::put_graphics_cell(int row, int column, uint8_t code) {
  auto& memory = machine_.video().memory;
  const bool wide = text_.mode != 2;
  for (int line = 0; line < 8; ++line) {
    const uint8_t glyph = kFont[code][line];
    const int y = (row - 1) * 8 + line;
    const int at = VideoAdapter::graphics_row_offset(y) + (column - 1) * (wide ? 2 : 1);
    if (!wide) {
      memory.span(static_cast<size_t>(at), 1)[0] = glyph;
      continue;
    }
    uint8_t* bytes = memory.span(static_cast<size_t>(at), 2);
    bytes[0] = kDoubled[glyph >> 4];
    bytes[1] = kDoubled[glyph & 0x0F];
  }
}

void Runtime::blank_rows(int first, int last) {
  auto& memory = machine_.video().memory;
  for (int row = first; row <= last; ++row) {
    if (text_.mode == 0) {
      const int at = cell_offset(row, 1);
      const int length = text_.columns * 2;
      if (at + length > kVideoMemorySize) {
        // The row runs past the end of memory and on from its start.
        for (int column = 1; column <= text_.columns; ++column) put_cell(row, column, ' ');
        continue;
      }
      // One write of the row's cells, characters and attributes.
      uint8_t* cells = memory.span(static_cast<size_t>(at), static_cast<size_t>(length));
      const uint8_t attribute = text_attribute();
      for (int i = 0; i < length; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = attribute;
      }
    } else {
      for (int line = 0; line < 8; ++line) {
        const int base = VideoAdapter::graphics_row_offset((row - 1) * 8 + line);
        std::fill_n(memory.begin() + base, 80, uint8_t{0});
      }
    }
  }
}

void Runtime::scroll_up() {
  auto& memory = machine_.video().memory;
  if (text_.mode == 0) {
    for (int row = text_.top; row < text_.bottom; ++row) {
      for (int column = 1; column <= text_.columns; ++column) {
        const int to = cell_offset(row, column);
        const int from = cell_offset(row + 1, column);
        memory[static_cast<size_t>(to)] = memory[static_cast<size_t>(from)];
        memory[static_cast<size_t>(to + 1)] = memory[static_cast<size_t>(from + 1)];
      }
    }
  } else {
    for (int y = (text_.top - 1) * 8; y < (text_.bottom - 1) * 8; ++y) {
      std::copy_n(memory.begin() + VideoAdapter::graphics_row_offset(y + 8), 80, memory.begin() + VideoAdapter::graphics_row_offset(y));
    }
  }
  blank_rows(text_.bottom, text_.bottom);
}

// The cursor moves to the next row; at the viewport's last row (or below it)
// the viewport scrolls up instead.
void Runtime::next_row() {
  if (text_.row >= text_.bottom) {
    scroll_up();
    text_.row = text_.bottom;
  } else {
    ++text_.row;
  }
}

void Runtime::line_end() {
  text_.column = 1;
  next_row();
  sync_cursor();
}

// Writing the last column leaves the cursor just past it; the wrap to the
// next row happens only when another character follows, so a line that
// exactly fills the row, then ends, moves down one row and not two.
void Runtime::put_glyph(uint8_t code) {
  if (text_.column > text_.columns) {
    text_.column = 1;
    next_row();
  }
  put_cell(text_.row, text_.column, code);
  ++text_.column;
}

void Runtime::write(const std::string& bytes) {
  for (char c : bytes) {
    const auto code = static_cast<uint8_t>(c);
    switch (code) {
      case 7:  // bell
        machine_.speaker().play(machine_.now_us(), 250000, 800.0);
        break;
      case 9:  // tab: blanks to the next multiple of 8 columns
        do put_glyph(' ');
        while ((text_.column - 1) % 8 != 0 && text_.column <= text_.columns);
        break;
      case 10:  // line feed: down a row, same column
        next_row();
        break;
      case 11:  // home: the viewport's top left
        text_.row = text_.top;
        text_.column = 1;
        break;
      case 12:  // form feed: clear the viewport
        clear_viewport();
        break;
      case 13:  // line end
        text_.column = 1;
        next_row();
        break;
      case 28:  // cursor right
        if (text_.column < text_.columns) ++text_.column;
        break;
      case 29:  // cursor left
        if (text_.column > 1) text_.column = std::min(text_.column, text_.columns + 1) - 1;
        break;
      case 30:  // cursor up, within the viewport
        if (text_.row > text_.top) --text_.row;
        break;
      case 31:  // cursor down, within the viewport
        if (text_.row < text_.bottom) ++text_.row;
        break;
      default:
        put_glyph(code);
    }
  }
  sync_cursor();
}

void Runtime::tab_to(int column) {
  if (text_.column > column) line_end();
  while (text_.column < column) put_glyph(' ');
  sync_cursor();
}

void Runtime::clear_viewport() {
  if (text_.mode == 0) {
    blank_rows(text_.top, text_.bottom);
  } else {
    machine_.video().memory.fill(0);
  }
  text_.row = text_.top;
  text_.column = 1;
  sync_cursor();
}

int Runtime::char_at(int row, int column) const {
  const VideoAdapter& v = machine_.video();
  if (text_.mode == 0) return v.memory[static_cast<size_t>(cell_offset(row, column))];
  return screen_code(v, row - 1, column - 1);
}

}  // namespace cga
