// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "display/display.h"
#include "machine/pc_keys.h"
#include "runtime/runtime.h"
#include "runtime/services.h"
#include "support/run.h"

namespace cga {
namespace {

// These tests print, type and move the cursor through the text services, then check the result in
// the emulated machine's video memory and in the runtime's cursor. Helpers take rows and columns
// counted from 1, as the services do, and turn them into positions counted from 0. A print ends
// its line unless it is given stay, so later expectations in a test depend on where earlier calls
// left the cursor. Keys are pressed before the input call that reads them.
class TextScreen : public ::testing::Test, protected test::ServiceBench {
 protected:
  std::string row(int r) { return screen_rows(machine.video()).at(static_cast<size_t>(r - 1)); }
  // The row's text without trailing blanks.
  std::string shown(int r) {
    std::string s = row(r);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is an empty
    // string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  uint8_t attr(int r, int c) {
    // A cell is two bytes, character then attribute, hence the final + 1. At 80 columns, row 8
    // column 1 is (7 * 80 + 0) * 2 + 1 = 1121.
    return machine.video().memory[static_cast<size_t>(((r - 1) * runtime.text().columns + c - 1) * 2 + 1)];
  }
  void type(const std::string& keys) {
    for (char c : keys) machine.press_key(pc_keys::for_character(static_cast<uint8_t>(c)));
  }
  std::pair<int, int> cursor() { return {runtime.text().row, runtime.text().column}; }
};

TEST_F(TextScreen, TextPastTheLastColumnGoesOnInTheNextRow) {
  set_width(40);
  locate(20, 9);
  // From column 9, 32 characters reach column 40; the other 8 go to row 21, and the line end
  // leaves the cursor on row 22.
  print_text("Plonted back into scn 1 with diff. color");
  EXPECT_EQ(shown(20), "        Plonted back into scn 1 with dif");
  EXPECT_EQ(shown(21), "f. color");
  EXPECT_EQ(cursor(), std::make_pair(22, 1));
}

TEST_F(TextScreen, AFullRowThenALineEndMovesDownOnce) {
  set_width(40);
  print_text(std::string(40, 'x'));
  // The wrap after a full row waits for the next character, so the line end moves to row 2 and not
  // to row 3.
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  // Writing the bottom-right cell and staying does not scroll the screen.
  locate(25, 1);
  print_text(std::string(40, 'y'), stay);
  EXPECT_EQ(shown(1), std::string(40, 'x'));
  EXPECT_EQ(shown(25), std::string(40, 'y'));
}

TEST_F(TextScreen, ScrollingStaysInsideTheViewport) {
  locate(1, 1);
  print_text("banner");
  set_text_viewport(8, 10);
  for (int i = 1; i <= 5; ++i) print_text("line " + std::to_string(i));
  EXPECT_EQ(shown(1), "banner");
  EXPECT_EQ(shown(7), "");
  EXPECT_EQ(shown(8), "line 4");
  EXPECT_EQ(shown(9), "line 5");
  EXPECT_EQ(shown(10), "");
  EXPECT_EQ(shown(11), "");
  set_color(14, 6);
  clear_screen();
  EXPECT_EQ(shown(1), "banner");
  // Background 6 in the high four bits and foreground 14 in the low four give 0x6E.
  EXPECT_EQ(attr(8, 1), 0x6E);
  EXPECT_EQ(attr(11, 1), 0x07);
  EXPECT_EQ(cursor(), std::make_pair(8, 1));
}

TEST_F(TextScreen, ControlCodesActAsOnTheConsole) {
  set_text_viewport(5, 10);
  locate(6, 5);
  print_text("a\tb", stay);
  EXPECT_EQ(shown(6), "    a   b");
  // The literal is split because a hex escape takes in each hex digit that follows, and c is one.
  // After b in column 9 the cursor is in column 10: c lands in column 12 and d in column 11.
  print_text("\x1C\x1C" "c\x1D\x1D" "d", stay);  // right, right, c, left, left, d
  EXPECT_EQ(shown(6), "    a   b dc");
  print_text("\x1E" "u\x1F\x1F" "w", stay);  // up, u, down, down, w
  EXPECT_EQ(row(5).substr(11, 1), "u");
  EXPECT_EQ(row(7).substr(12, 1), "w");
  print_text("\x0B" "h", stay);  // home of the viewport
  EXPECT_EQ(shown(5).substr(0, 1), "h");
  print_text("\n" "f", stay);  // line feed keeps the column
  EXPECT_EQ(row(6).substr(1, 1), "f");
  print_text("\r" "g", stay);  // line end
  EXPECT_EQ(row(7).substr(0, 1), "g");
  print_text(std::string("\x01\x08\x1B\xFF", 4), stay);  // glyphs, not actions
  EXPECT_EQ(row(7).substr(1, 4), std::string("\x01\x08\x1B\xFF", 4));
  const size_t before = heard.tones.size();
  print_text("\a", stay);
  EXPECT_EQ(heard.tones.size(), before + 1);
  print_text("\f", stay);  // clears the viewport only
  EXPECT_EQ(shown(5), "");
  EXPECT_EQ(shown(7), "");
  EXPECT_EQ(cursor(), std::make_pair(5, 1));
}

TEST_F(TextScreen, NumbersTabsAndCharacters) {
  set_width(40);
  locate(1, 6);
  print_text("High score:", stay);
  print_number(0, stay);
  print_text("   Score:", stay);
  print_number(-7);
  // A number that is not negative has a blank in the place of its sign, and a blank follows the
  // number: four blanks stand before "Score:", three of them from the text.
  EXPECT_EQ(shown(1), "     High score: 0    Score:-7");
  print_tab(9);
  print_text("Tumbrix");
  EXPECT_EQ(shown(2), "        Tumbrix");
  EXPECT_EQ(char_at(2, 9), 'T');
  EXPECT_EQ(char_at(2, 1), ' ');
  set_color(0, 6);
  locate(3, 40);
  print_text("\xDB", stay);
  EXPECT_EQ(attr(3, 40), 0x60);
  set_color(20, 15);  // blinking red on a background of 15, shown as 7
  print_text("x", stay);
  // Foreground 20 is 16 (blink, bit 0x80) plus colour 4; with background 7 as 0x70 that makes
  // 0xF4. The x is in row 4 because column 40 of row 3 was already filled.
  EXPECT_EQ(attr(4, 1), 0xF4);
}

TEST_F(TextScreen, RefusedArguments) {
  set_width(40);
  const struct {
    const char* report;
    std::function<void()> call;
  } cases[] = {
      {"locate: row 26 is outside 1 to 25", [] { locate(26, 1); }},
      {"locate: column 41 is outside 1 to 40", [] { locate(1, 41); }},
      {"locate: cursor 2 is outside 0 to 1", [] { locate(1, 1, 2); }},
      {"set_width: width 60 is not 40 or 80", [] { set_width(60); }},
      {"set_color: foreground 32 is outside 0 to 31", [] { set_color(32); }},
      {"set_color: border 16 is outside 0 to 15", [] { set_color(keep, keep, 16); }},
      {"set_text_viewport: bottom 3 is above top 5", [] { set_text_viewport(5, 3); }},
      {"char_at: column 0 is outside 1 to 40", [] { char_at(1, 0); }},
      {"poke: only the screen memory (segment B800) can be written", [] { poke(0, 1); }},
      {"poke: offset 16384 is beyond the 16384 bytes of screen memory",
       [] {
         // The rows run in order on one runtime, so this segment is still set for the next row,
         // whose poke then fails on its value.
         set_segment(0xB800);
         poke(16384, 1);
       }},
      {"poke: value 256 is outside 0 to 255", [] { poke(0, 256); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // This failure does not stop the test, so the remaining rows are still tried.
      ADD_FAILURE() << "no report for " << c.report;
    } catch (const ServiceError& e) {
      EXPECT_STREQ(e.what(), c.report);
    }
  }
}

TEST_F(TextScreen, InputLineEchoesErasesAndRetriesNumbers) {
  type("Hellp\bo\r");
  std::string text;
  input_line("Say", with_question, text);
  EXPECT_EQ(text, "Hello");
  EXPECT_EQ(shown(1), "Say? Hello");
  EXPECT_EQ(cursor(), std::make_pair(2, 1));

  float number = 99;
  // Both replies are queued at once: the first is refused, and the prompt is shown again for the
  // second.
  type("12x\r-4.5\r");
  input_line("N ", no_question, number);
  EXPECT_EQ(number, -4.5f);
  EXPECT_EQ(shown(2), "N 12x");
  EXPECT_EQ(shown(3), "?Not a number - type it again");
  EXPECT_EQ(shown(4), "N -4.5");

  type("\r");
  input_line("", no_question, number);
  EXPECT_EQ(number, 0.0f);
  // The largest single-precision number is a number.
  type("3.4028235E+38\r");
  input_line("", no_question, number);
  EXPECT_EQ(number, 3.4028235e38f);

  // A long reply wraps, and Backspace steps back across the wrap.
  set_width(40);
  locate(1, 35);
  // Columns 35 to 40 hold a to f, and g and h go to row 2. Three Backspaces erase h, g and then f,
  // back across the wrap.
  type("abcdefgh\b\b\b\r");
  input_line("", no_question, text);
  EXPECT_EQ(text, "abcde");
  EXPECT_EQ(shown(1), std::string(34, ' ') + "abcde");
  EXPECT_EQ(shown(2), "");
}

TEST_F(TextScreen, CursorFollowsInTheRegisters) {
  set_width(40);
  locate(3, 5);
  // The address counts cells from 0, not bytes: row 3, column 5 is 84.
  EXPECT_EQ(machine.video().cursor_address(), 2 * 40 + 4);
  EXPECT_FALSE(machine.video().cursor_hidden());
  locate(keep, keep, 0);
  EXPECT_TRUE(machine.video().cursor_hidden());
  EXPECT_EQ(cursor(), std::make_pair(3, 5));
}

}  // namespace
}  // namespace cga
