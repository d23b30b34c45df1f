// SPDX-License-Identifier: GPL-2.0-or-later
// GLYPHEX: how the characters of the PC's character set and their codes
// correspond. A banner stays on rows 1 to 7; below it, on rows 8 to 24, a
// menu leads to two demonstrations: the code of every key pressed, and the
// character of every code from 1 to 255 typed. It keeps the 80-column text
// screen it starts in.
#include "glyphex/glyphex.h"

#include <string>

#include "runtime/services.h"

namespace cga::glyphex {

namespace {

const std::string twenty_blanks = "                    ";
const std::string title_line = "    GLYPHEX DEMO    ";
const std::string version_line = " In Tornavelle 2.01 ";

float menu_choice = 0;

// The variables of each demonstration are its own and, as statics, keep
// their values from one call to the next.

void key_code_demo() {
  static std::string quote_mark;
  static std::string key_text;

  clear_screen();
  quote_mark = char_of(34);
  locate(10, 25, 0);
  print_text("Demonstration of the ASC function,");
  locate(11, 25, 0);
  print_text("which produces the ASCII code number");
  locate(12, 25, 0);
  print_text("for any character.");
  locate(14, 25, 0);
  print_text("Type any character ...");
  locate(16, 25, 0);
  print_text("Press <ESC> key to return to menu.");

  for (;;) {
    key_text = inkey();
    if (key_text == char_of(27)) return;
    // Keys that would move the cursor off the result line show nothing.
    if (key_text == char_of(13) || key_text == char_of(10) || key_text == char_of(12) || key_text == char_of(11))
      continue;
    if (key_text.empty()) continue;

    set_text_viewport(20, 22);
    clear_screen();
    locate(20, 25, 0);
    print_text("ASC (", stay);
    print_text(quote_mark, stay);
    print_text(key_text, stay);
    print_text(quote_mark, stay);
    print_text(") = ", stay);
    print_number(code_of(key_text), stay);
    // A key without a character comes as 0 and its scan code.
    if (length_of(key_text) == 2) print_number(code_of(right_text(key_text, 1)), stay);
  }
}

void code_char_demo() {
  static std::string quote_mark;
  static float code_number = 0;

  clear_screen();
  quote_mark = char_of(34);
  locate(10, 25, 0);
  print_text("Demonstration of the CHR$ function,");
  locate(11, 25, 0);
  print_text("which produces the character for");
  locate(12, 25, 0);
  print_text("any ASCII number (0 to 255).");
  locate(14, 25, 0);
  print_text("Type any ASCII number ...");
  locate(16, 25, 0);
  print_text("Press <0> key to return to menu.");

  for (;;) {
    locate(20, 25);
    input_line("ASCII number & press <ENTER> ->: ", with_question, code_number);
    if (code_number < 0 || code_number > 255 || code_number != int_part(code_number)) continue;
    if (code_number == 0) return;

    set_text_viewport(20, 23);
    clear_screen();
    locate(22, 25);
    print_text("CHR$(", stay);
    print_number(code_number, stay);
    print_text(") = ", stay);
    print_text(quote_mark, stay);
    // Control codes too go out as they are: the screen shows what
    // `print_text` makes of them.
    print_text(char_of(to_integer(code_number)), stay);
    print_text(quote_mark);
  }
}

void main_routine() {
  screen_prelude();
  set_text_viewport(1, 7);
  clear_screen();

  // The banner's text lines keep the colours the program found.
  locate(2, 30);
  print_text(twenty_blanks);
  locate(3, 30, 0);
  print_text(title_line);
  locate(4, 30);
  print_text(version_line);
  locate(5, 30);
  print_text(twenty_blanks);
  set_color(1, 4, 1);
  locate(6, 30);
  print_text(twenty_blanks);
  locate(1, 30);
  print_text(twenty_blanks);

  for (;;) {
    set_text_viewport(8, 24);
    set_color(14, 6);
    clear_screen();
    locate(9, 27, 0);
    print_text(" Selection Demo you desire.");
    locate(11, 27);
    print_text("1}    ASC Demonastration");
    locate(12, 27);
    print_text("2}    CHR Demonastration");
    locate(13, 27);
    print_text("3}    To Quit Program");
    locate(15, 27);
    input_line("Enter (1 or 2) and press <ENTER> :-> ", no_question, menu_choice);

    // Three separate tests: neither demonstration changes `menu_choice`, so
    // at most one acts, and any other reply only redraws the menu.
    if (menu_choice == 1) key_code_demo();
    if (menu_choice == 2) code_char_demo();
    if (menu_choice == 3) {
      set_color(15, 0, 0);
      set_text_viewport();
      clear_screen();
      end_program();
    }
  }
}

}  // namespace

const Program program{"GLYPHEX", &main_routine, nullptr};

}  // namespace cga::glyphex
