// SPDX-License-Identifier: GPL-2.0-or-later
// A program of the terminal tests' own. Its text screen holds every kind of
// cell the terminal must get right: control-code glyphs poked straight into
// video memory (an ESC among them), colours, a blinking cell, the border and
// the cursor. It shows the codes of the keys it gets; W switches to 40
// columns, G to a graphics screen, B to a graphics screen that is only a box
// around its area, C counts the keys up to a full stop, T plays three
// tones, F makes a service fail, K crashes it, Q ends it, E ends it with a
// 100-second tone still to play and "LAST SCREEN" shown.
#include <csignal>

#include "runtime/services.h"
#include "runner/runner.h"

namespace cga::terminal_test {

namespace {

void poke_cells(int row, int column, const std::string& codes, int attribute) {
  set_segment(0xB800);
  for (size_t i = 0; i < codes.size(); ++i) {
    const int cell = (row - 1) * 80 + (column - 1) + static_cast<int>(i);
    poke(static_cast<float>(cell * 2), static_cast<unsigned char>(codes[i]));
    poke(static_cast<float>(cell * 2 + 1), static_cast<float>(attribute));
  }
}

void text_screen() {
  set_width(80);
  set_color(14, 1, 4);
  clear_screen();
  print_text("TERMINAL TEST");
  // A smiley, an ESC that must not start a sequence, BEL, CR, LF, shades, a box corner.
  poke_cells(3, 1, "\x01\x02\x1b[31m\x07\x0d\x0a\xb0\xdb\xc9\xcd", 0x1E);
  poke_cells(4, 1, "WHITE ON RED", 0x4F);
  poke_cells(5, 1, "BLINK", 0x8E);
  locate(10, 1);
  print_text("Press keys");
}

void wide_screen() {
  set_width(40);
  set_color(15, 2, 1);
  clear_screen();
  print_text("WIDE");
  print_text(char_of(0xC9) + char_of(0xCD) + char_of(0xBB));
}

void graphics_screen() {
  set_screen(1);
  print_text("GRAPHICS");
  // A bar of pixel value 3 (light grey in palette 1): pixel rows 96-111,
  // pixels 120-159, both banks. Each poke costs machine time, so it is small.
  set_segment(0xB800);
  for (int y = 96; y < 112; ++y) {
    const int base = (y % 2) * 0x2000 + (y / 2) * 80;
    for (int x = 30; x < 40; ++x) poke(static_cast<float>(base + x), 0xFF);
  }
  print_text("DONE");
}

// The whole 320 x 200 area inside a line of colour 3, on a black border:
// where the area is in a picture, and its shape.
void boxed_screen() {
  set_screen(1);
  draw_line(0, 0, 319, 199, 3, LineForm::box);
}

// Counts the keys typed up to a full stop, and shows how many there were,
// a check sum of their characters in order and the last of them: a paste
// arrives whole and in order, and what is typed after it comes after it.
void count_keys() {
  locate(14, 1);
  print_text("COUNTING");
  int count = 0;
  unsigned sum = 0;
  std::string last;
  for (;;) {
    const std::string key = inkey();
    if (key.empty()) continue;
    if (key == ".") break;
    ++count;
    sum = (sum * 31 + static_cast<unsigned char>(key[0])) % 1000003;
    last = key;
  }
  locate(14, 1);
  print_text("COUNT", stay);
  print_number(static_cast<float>(count), stay);
  print_text("SUM", stay);
  print_number(static_cast<float>(sum), stay);
  print_text("LAST " + last + ".", stay);
}

void main_routine() {
  text_screen();
  for (;;) {
    const std::string key = inkey();
    if (key.empty()) continue;
    if (key == "q") break;
    if (key == "e") {
      // The terminal holds its last screen until the tone has played.
      sound(440, 1820);
      locate(16, 1);
      print_text("LAST SCREEN");
      break;
    }
    if (key == "w") wide_screen();
    if (key == "g") graphics_screen();
    if (key == "b") boxed_screen();
    if (key == "c") {
      count_keys();
      continue;
    }
    if (key == "k") std::raise(SIGSEGV);
    if (key == "t") {
      sound(440, 3);
      sound(660, 2);
      sound(880, 4);
    }
    if (key == "f") locate(99);  // a failing service: there is no row 99
    if (key == "w" || key == "g" || key == "b") continue;
    locate(12, 1);
    print_text("KEY", stay);
    for (char c : key) print_number(static_cast<unsigned char>(c), stay);
    print_text("   ");
    locate(20, 30);
  }
  end_program();
}

const Program program{"TERMTEST", &main_routine, nullptr};

}  // namespace

}  // namespace cga::terminal_test

int main(int argc, char** argv) { return cga::run_program(cga::terminal_test::program, argc, argv); }
