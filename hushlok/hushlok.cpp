// SPDX-License-Identifier: GPL-2.0-or-later
// HUSHLOK: the keyboard switched off and on by a program. It masks the
// keyboard's interrupt line at the interrupt controller, throws away the keys
// still waiting, pauses about 20 seconds while nothing typed reaches it,
// unmasks the line, shows what the keyboard held meanwhile, and asks for one
// more line to show that the keyboard works again. It keeps the screen and
// colours it finds.
#include "hushlok/hushlok.h"

#include <string>

#include "runtime/services.h"

namespace cga::hushlok {

namespace {

std::string typed_text;
float pause_counter = 0;

void main_routine() {
  clear_screen();
  input_line("Enter some text into the system - ", no_question, typed_text);

  locate(4, 1);
  print_text(" First, the program will disable the keyboard");
  print_text("        using - out 33,2.");
  // Port 33 is the interrupt controller's mask register. Bit 1 masks the
  // keyboard's line; every other line is left unmasked.
  port_out(33, 2);

  locate(7, 1);
  print_text("Next, the keyboard input buffer will be cleared");
  print_text("      using the code in lines 360 to 390.");
  typed_text = inkey();
  while (typed_text != "") typed_text = inkey();

  locate(10, 1);
  print_text("At this time enter information into the program.");
  print_text("  As you can see, the program is not accepting");
  print_text("  any input from the keyboard.");
  print_text("");
  print_text("We will pause for about 20 secs for typing -");
  // An empty loop; each pass is one count of the service's counting pause.
  for (pause_counter = 1; pause_counter <= 30000; pause_counter = pause_counter + 1) count_pause(1);

  clear_screen();
  print_text("We will now enable the keyboard using - ");
  print_text("  Out 33,0.");
  // What the keyboard held through the pause reaches the buffer now.
  port_out(33, 0);

  locate(4, 1);
  print_text("And last we will print out the information in the");
  print_text("  buffer.");
  print_text("");
  print_text("If the cursor is still on this line, press <ENTER> - ", stay);
  input_line("", no_question, typed_text);
  print_text(typed_text, stay);

  locate(10, 1);
  print_text("To verify correct keyboard operation, ");
  print_text("  enter a line of text -.");
  input_line("", no_question, typed_text);
  print_text(typed_text);
  end_program();
}

}  // namespace

const Program program{"HUSHLOK", &main_routine, nullptr};

}  // namespace cga::hushlok
