// SPDX-License-Identifier: GPL-2.0-or-later
// MURVANE: rewrites six registers of the CRT controller so that the 80-column
// text mode shows 100 rows of cells two scan lines high, sets a green border,
// then fills all 8000 cells straight into video memory with shade characters
// in bands ten columns wide, coloured by their ring of distance around the
// middle of the bottom row. Clears the screen and ends as soon as it is full;
// the registers are left as written.
#include "murvane/murvane.h"

#include <array>
#include <cstdint>

#include "runtime/services.h"

namespace cga::murvane {

namespace {

int16_t register_index = 0;
int16_t register_value = 0;
int16_t column = 0;
int16_t row = 0;
int16_t shade = 0;
int16_t dx_term = 0;
int16_t dy_term = 0;
int16_t ring = 0;
int16_t cell_offset = 0;

// Registers 4 to 9, in order: 128 rows of 2 scan lines plus 6 keep the
// standard 262-line frame, 100 rows are shown and sync stays at line 224.
constexpr std::array<int16_t, 6> crtc_values = {127, 6, 100, 112, 0, 1};

void plot_cell() {
  cell_offset = static_cast<int16_t>(160 * row + 2 * column);
  if (shade == 0) poke(cell_offset, 176);
  if (shade == 1) poke(cell_offset, 177);
  if (shade == 2) poke(cell_offset, 178);
  if (shade == 3) poke(cell_offset, 219);
  poke(cell_offset + 1, static_cast<float>(ring % 16 + (ring > 15 ? 128 : 0)));
}

void main_routine() {
  screen_prelude();
  set_screen(0, 0, 0, 0);
  set_width(80);
  clear_screen();
  plot_prelude();
  size_t next_value = 0;
  for (register_index = 4; register_index <= 9; ++register_index) {
    register_value = crtc_values[next_value++];
    port_out(0x3D0, register_index & 0xFF);
    port_out(0x3D1, register_value & 0xFF);
  }
  // In text mode the low four bits of the colour-select register are the border.
  port_out(0x3D9, 2);
  set_segment(0xB800);
  for (column = 0; column <= 79; ++column) {
    shade = static_cast<int16_t>(to_integer(int_part(static_cast<float>(column) / 10.0f)) % 4);
    const float dx = static_cast<float>(column - 40);
    dx_term = to_integer(dx * dx);
    for (row = 0; row <= 99; ++row) {
      const float dy = static_cast<float>(99 - row);
      dy_term = to_integer(dy * dy * 0.5f);
      const auto distance = static_cast<int16_t>(dx_term + dy_term);
      ring = static_cast<int16_t>(to_integer(square_root(static_cast<float>(distance)) * 0.25f) % 32);
      plot_cell();
    }
  }
  clear_screen();
  end_program();
}

}  // namespace

const Program program{"MURVANE", &main_routine, nullptr};

}  // namespace cga::murvane
