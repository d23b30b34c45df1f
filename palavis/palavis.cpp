// SPDX-License-Identifier: GPL-2.0-or-later
// PALAVIS: steps through 120 pairs of colour numbers in the 320x200 mode
// with the colour switch set: for each palette number 0 to 7, the
// background colours 1 to 15. Each pair shows its two numbers, then two
// overlapping circles whose crescents and surround are painted in the three
// drawing colours, with the lens between them left in the background. Since
// the switch fixes the drawing colours at cyan, red and white, only the
// background is seen to change. A key, noticed once a pair, clears the
// screen and ends the program.
#include "palavis/palavis.h"

#include <string>

#include "runtime/services.h"

namespace cga::palavis {

namespace {

float back = 0;
float fore = 0;
float text_pause = 0;
float picture_pause = 0;
std::string key;

void check_key() {
  key = inkey();
  if (key != "") {
    clear_screen();
    end_program();
  }
}

void main_routine() {
  screen_prelude();
  set_screen(1, 1);
  for (back = 0; back <= 7; back += 1) {
    for (fore = 1; fore <= 15; fore += 1) {
      // In this mode the first is the background (and border), the second
      // the palette number.
      set_color(to_integer(fore), to_integer(back));
      locate(4, 20);
      print_text("Fore = ", stay);
      print_number(fore);
      locate(3, 20);
      print_text("Back = ", stay);
      print_number(back);
      locate(20, 1);
      print_text("Press any key to quit!");
      // The empty counting loop, at the machine's pace of counting.
      text_pause = 2500;
      count_pause(text_pause);
      clear_screen();
      draw_circle(120, 100, 70);
      draw_circle(200, 100, 70);
      paint(80, 100, 2, 3);
      paint(240, 100, 1, 3);
      paint(0, 0, 3, 3);
      picture_pause = 1500;
      count_pause(picture_pause);
      check_key();
    }
  }
  // One more look after the last pair; without a key the last picture stays.
  check_key();
  end_program();
}

}  // namespace

const Program program{"PALAVIS", &main_routine, nullptr};

}  // namespace cga::palavis
