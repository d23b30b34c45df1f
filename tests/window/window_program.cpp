// SPDX-License-Identifier: GPL-2.0-or-later
// WINTEST, the window tests' own program. Its parts, chosen by the
// environment variable CGA_WINTEST_PART:
//
// - screens (the default): asks for a name, shows a still text screen of
//   every colour, then a still 320 x 200 screen of stripes, each until a key;
//   then shows the code of every key typed, scan code and character in hex
//   ("1C0D" for Enter), until Esc.
// - tones: plays three tones with pauses between and ends while the last is
//   still sounding.
// - keys: the key codes at once, as at the end of screens.
// - clock: the machine time in milliseconds ("T=1234") on the top row, new
//   every 10 ms of machine time, until Esc.
// - hum: one long tone (about a minute), the clock shown meanwhile, until Esc.
#include "window_program.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/runtime.h"
#include "runtime/services.h"

namespace cga::wintest {

namespace {

void wait_for_key() {
  while (inkey().empty()) {
  }
}

void text_screen() {
  set_color(14, 1, 4);
  clear_screen();
  print_text("WINTEST: the window's picture, sound and keys");
  std::string name;
  input_line("Name", with_question, name);
  locate(keep, keep, 0);  // no cursor: the screen stays still
  print_text(concat("Hello, ", name));
  for (int colour = 0; colour < 16; ++colour) {
    set_color(static_cast<float>(colour), static_cast<float>(colour % 8 == 1 ? 0 : 1));
    print_text(" colour " + std::to_string(colour) + " \xDB\xDB\xB2\xB1\xB0 ", stay);
    if (colour % 4 == 3) print_text("");
  }
  set_color(15, 1);
  print_text("Press a key");
  wait_for_key();
}

// Stripes of the four colours, a diagonal of single pixels and a label, in
// the adapter's memory directly: a test has no time for 16000 pokes.
void graphics_screen() {
  set_screen(1);
  set_color(1, 0);
  auto& memory = Runtime::current().machine().video().memory;
  for (int y = 0; y < 200; ++y) {
    const int base = (y % 2) * 8192 + (y / 2) * 80;
    for (int x = 0; x < 320; ++x) {
      int value = ((x / 24) + (y / 40)) % 4;
      if (x == y + 60 || x == 259 - y) value = 3 - value;
      const int byte = base + x / 4;
      const int shift = 6 - 2 * (x % 4);
      memory[static_cast<size_t>(byte)] =
          static_cast<uint8_t>((memory[static_cast<size_t>(byte)] & ~(3 << shift)) | (value << shift));
    }
  }
  locate(25, 1);
  print_text("MODE 1", stay);
  wait_for_key();
}

void key_codes() {
  set_screen(0);
  set_width(80);
  set_color(7, 0, 0);
  clear_screen();
  locate(keep, keep, 0);
  print_text("Keys:");
  Keyboard& keyboard = Runtime::current().machine().keyboard();
  for (;;) {
    count_pause(15);  // 10 ms of machine time
    const auto key = keyboard.take();
    if (!key) continue;
    if (key->character == 27) break;
    char code[8];
    std::snprintf(code, sizeof code, "%02X%02X ", key->scan, key->character);
    print_text(code, stay);
  }
}

// The machine time on the top row until Esc.
void clock_until_escape() {
  Machine& machine = Runtime::current().machine();
  for (;;) {
    count_pause(15);  // 10 ms of machine time
    char text[40];
    std::snprintf(text, sizeof text, "T=%llu   ", static_cast<unsigned long long>(machine.now_us() / 1000));
    locate(1, 1);
    print_text(text, stay);
    const auto key = machine.keyboard().take();
    if (key && key->character == 27) break;
  }
}

void clock_screen() {
  set_screen(0);
  set_width(80);
  clear_screen();
  locate(keep, keep, 0);
  clock_until_escape();
}

void hum() {
  clear_screen();
  locate(keep, keep, 0);
  sound(440, 1000);
  clock_until_escape();
}

void tones() {
  clear_screen();
  print_text("TONES");
  sound(440, 4);
  count_pause(600);  // 0.4 s: the tone and a gap
  sound(1000, 2);
  count_pause(450);
  sound(2500, 6);  // still sounding when the program ends
}

void main_routine() {
  const char* part = std::getenv("CGA_WINTEST_PART");
  const std::string chosen = part != nullptr ? part : "";
  if (chosen == "tones") {
    tones();
  } else if (chosen == "keys") {
    key_codes();
  } else if (chosen == "clock") {
    clock_screen();
  } else if (chosen == "hum") {
    hum();
  } else {
    text_screen();
    graphics_screen();
    key_codes();
  }
  end_program();
}

}  // namespace

const Program program{"WINTEST", &main_routine, nullptr};

}  // namespace cga::wintest
