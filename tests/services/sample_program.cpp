// SPDX-License-Identifier: GPL-2.0-or-later
// Asks for a name and a number, shows them, beeps, and waits for Q.
#include "sample_program.h"

#include "runtime/services.h"

namespace cga::sample {

namespace {

const DataList data = {3, "ready"};

void main_routine() {
  set_color(14, 1, 2);
  clear_screen();
  float count = 0;
  std::string word;
  read_data(count);
  read_data(word);
  print_text("Sample " + word);
  std::string name;
  input_line("Name", with_question, name);
  float number = 0;
  input_line("Number: ", no_question, number);
  print_text(concat("Hello, ", name), stay);
  print_number(number);
  for (float i = 1; i <= count; ++i) sound(440 * i, 2);
  print_text("Press Q");
  for (;;) {
    const std::string key = inkey();
    if (key == "q" || key == "Q") break;
  }
  end_program();
}

}  // namespace

const Program program{"SAMPLE", &main_routine, &data};

}  // namespace cga::sample
