// SPDX-License-Identifier: GPL-2.0-or-later
// PLONT: shows that the whole screen memory can go to a file and come back.
// It draws a face in the 320x200 four-colour mode, saves the 16384 bytes to
// PLONT.DAT, loads them into the 640x200 two-colour mode, where each two-bit
// pixel shows as two one-bit pixels (a stripe pattern for each colour), and
// after the space bar into the 320x200 mode again under another background
// and palette. A second space bar clears the screen and ends it.
#include "plont/plont.h"

#include <string>

#include "runtime/services.h"

namespace cga::plont {

namespace {

float full_turn = 0;
float drawing_pause = 0;

void main_routine() {
  // Preparing the screen: under the colour switch, colours 1 to 3 are cyan,
  // red and white on the brown background, whatever the palette.
  screen_prelude();
  set_screen(1, 1);
  set_color(6, 1);
  clear_screen();
  full_turn = 6.283186f;

  // The face: head, eyes, and the two edges of the mouth, all in colour 3.
  draw_circle(160, 100, 100);
  draw_circle(130, 70, 15);
  draw_circle(190, 70, 15);
  draw_circle(160, 60, 90, keep, 0.6f * full_turn, 0.9f * full_turn);
  draw_circle(160, 75, 80, keep, 0.54f * full_turn, 0.96f * full_turn);
  paint(160, 100, 1, 3);
  paint(130, 70, 2, 3);
  paint(190, 70, 2, 3);
  paint(160, 140, 2, 3);

  locate(1, 9);
  print_text("BSAVE/PLONT DEMONSTRATION", stay);
  locate(2, 9);
  print_text("Drawn on screen 1");
  drawing_pause = 4000;
  count_pause(drawing_pause);
  set_segment(0xB800);
  save_memory("PLONT.DAT", 0, 16384);

  // The second view: the same bytes read one bit a pixel.
  set_screen(2);
  load_memory("plont.dat");
  locate(22, 27);
  print_text("Plonted into Screen 2");
  locate(23, 27);
  print_text("Press space bar to continue...", stay);
  // Every other key, and no key, is passed over.
  while (inkey() != " ") {
  }

  // The third view: the same pixels, green, red and brown on blue.
  set_screen(1, 0);
  set_color(1, 0);
  load_memory("plont.dat");
  locate(20, 9);
  print_text("Plonted back into scn 1 with diff. color");
  locate(23, 27);
  print_text("Press space bar to quit...", stay);
  while (inkey() != " ") {
  }
  clear_screen();
  end_program();
}

}  // namespace

const Program program{"PLONT", &main_routine, nullptr};

}  // namespace cga::plont
