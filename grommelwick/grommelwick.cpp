// SPDX-License-Identifier: GPL-2.0-or-later
// GROMMELWICK: shows a boxed title on the text screen, then in the 320x200
// mode asks for a message and a magnification, prints the message on the
// top text row and draws it again below, every lit pixel of that row read
// back from the screen and drawn as a square `magnification` pixels wide.
// The letters are the display's own character shapes; the program holds no
// font. Any key then ends it, leaving the picture.
#include "grommelwick/grommelwick.h"

#include <cstdint>
#include <string>

#include "runtime/services.h"

namespace cga::grommelwick {

namespace {

float banner_pause = 0;
std::string message_text;
float magnification = 0;
float dot_columns = 0;
float scan_x = 0;
float scan_y = 0;
float dot_colour = 0;
float box_x = 0;
float box_y = 0;

const std::string twenty_blanks(20, ' ');

void main_routine() {
  // The title, laid out for the 80-column text screen the program starts on.
  clear_screen();
  set_color(4, 15, 1);
  locate(9, 30);
  print_text(twenty_blanks);
  locate(10, 30, 0);
  print_text(" A Grommelwick demo ");
  locate(11, 30);
  print_text(" In Tornavelle 2.01 ");
  locate(12, 30);
  print_text(twenty_blanks);
  set_color(4, 4, 1);
  locate(13, 30);
  print_text(twenty_blanks);
  locate(8, 30);
  print_text(twenty_blanks);
  locate(20, 22);
  set_color(4, 0);
  print_text(" To Quit after DEMO press any key!");
  banner_pause = 10000;
  count_pause(banner_pause);

  // The questions, in the 320x200 mode: white text on black.
  screen_prelude();
  set_screen(1);
  set_color(0, 1);
  clear_screen();
  input_line("Enter Message ?", no_question, message_text);
  input_line("Magnification ", with_question, magnification);
  // A 16-bit product, as the program computed it, then a number again.
  dot_columns = static_cast<float>(static_cast<int16_t>(8 * static_cast<int16_t>(length_of(message_text))));
  clear_screen();
  print_text(message_text);

  // The magnification: text row 1 is pixel rows 0 to 7. Off the screen the
  // pixel reads -1, which counts as lit and draws in the default colour.
  for (scan_x = 0; scan_x <= dot_columns - 1; scan_x += 1) {
    for (scan_y = 0; scan_y <= 7; scan_y += 1) {
      dot_colour = read_pixel(scan_x, scan_y);
      if (dot_colour != 0) {
        box_x = magnification * scan_x;
        box_y = magnification * scan_y + 23;
        draw_line(box_x, box_y, box_x + magnification - 1, box_y + magnification - 1, dot_colour,
                  LineForm::filled_box);
      }
    }
  }

  while (inkey() == "") {
  }
  end_program();
}

}  // namespace

const Program program{"GROMMELWICK", &main_routine, nullptr};

}  // namespace cga::grommelwick
