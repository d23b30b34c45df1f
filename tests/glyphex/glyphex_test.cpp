// SPDX-License-Identifier: GPL-2.0-or-later
// GLYPHEX through the headless runner: the banner and its colours, the menu
// and its replies, both demonstrations and what they leave in video memory.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "glyphex/glyphex.h"
#include "runner/runner.h"
#include "support/run.h"

namespace cga {
namespace {

constexpr int kColumns = 80;
constexpr uint8_t kStartColours = 0x07;  // white on black, as the program finds the screen
constexpr uint8_t kBarColours = 0x41;    // blue on red
constexpr uint8_t kWorkColours = 0x6E;   // yellow on brown
constexpr uint8_t kExitColours = 0x0F;   // bright white on black

const std::string kMenuPrompt = "Enter (1 or 2) and press <ENTER> :-> ";
const std::string kCodePrompt = "ASCII number & press <ENTER> ->: ? ";

// The character bytes of a whole row, from video memory.
std::string row_bytes(const test::RunResult& r, int row) {
  std::string out;
  for (int column = 1; column <= kColumns; ++column) out += static_cast<char>(r.char_at(row, column));
  return out;
}

// A row of blanks with texts placed at their columns.
std::string row_of(std::initializer_list<std::pair<int, std::string>> pieces = {}) {
  std::string row(kColumns, ' ');
  for (const auto& [column, text] : pieces) row.replace(static_cast<size_t>(column - 1), text.size(), text);
  return row;
}

// Scripts: each reply waits for its prompt. A prompt still on screen from
// the previous question may satisfy the wait early; the keys then wait in
// the buffer for the next line input, as typed-ahead keys do.
std::string menu_reply(const std::string& reply) {
  return "wait-text \"" + kMenuPrompt + "\"\ntype \"" + reply + "\"\nkey ENTER\n";
}
std::string code_reply(const std::string& reply) {
  return "wait-text \"->: ? \"\ntype \"" + reply + "\"\nkey ENTER\n";
}
const std::string kInKeyDemo = menu_reply("1") + "wait-text \"Press <ESC> key\"\n";
const std::string kInCodeDemo = menu_reply("2") + "wait-text \"Press <0> key\"\n";

// Every script ends its keys within a few seconds; the run stops later, with
// the program waiting for the next key or line.
test::RunResult run_glyphex(const std::string& script) { return test::run(glyphex::program, script, {"--run-for", "20"}); }

int viewport_top(const test::RunResult& r) { return r.state.at("viewport").at("top").get<int>(); }
int viewport_bottom(const test::RunResult& r) { return r.state.at("viewport").at("bottom").get<int>(); }

// Rows 1 to 7 exactly as the banner leaves them, characters and colours.
void expect_banner(const test::RunResult& r) {
  const std::string blanks(20, ' ');
  const std::string texts[] = {blanks, blanks, "    GLYPHEX DEMO    ", " In Tornavelle 2.01 ", blanks, blanks, blanks};
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(row_bytes(r, row), row_of({{30, texts[row - 1]}})) << "row " << row;
    for (int column = 1; column <= kColumns; ++column) {
      const bool bar = (row == 1 || row == 6) && column >= 30 && column <= 49;
      ASSERT_EQ(r.attr_at(row, column), bar ? kBarColours : kStartColours) << "row " << row << " column " << column;
    }
  }
}

// The work band in yellow on brown, and row 25 as the program found it.
void expect_bands(const test::RunResult& r) {
  for (int column = 1; column <= kColumns; ++column) {
    for (int row = 8; row <= 24; ++row) ASSERT_EQ(r.attr_at(row, column), kWorkColours) << "row " << row << " column " << column;
    ASSERT_EQ(r.char_at(25, column), ' ') << "column " << column;
    ASSERT_EQ(r.attr_at(25, column), kStartColours) << "column " << column;
  }
}

void expect_menu(const test::RunResult& r, const std::string& reply_on_prompt_row = "") {
  EXPECT_EQ(row_bytes(r, 9), row_of({{27, " Selection Demo you desire."}}));
  EXPECT_EQ(row_bytes(r, 11), row_of({{27, "1}    ASC Demonastration"}}));
  EXPECT_EQ(row_bytes(r, 12), row_of({{27, "2}    CHR Demonastration"}}));
  EXPECT_EQ(row_bytes(r, 13), row_of({{27, "3}    To Quit Program"}}));
  EXPECT_EQ(row_bytes(r, 15), row_of({{27, kMenuPrompt + reply_on_prompt_row}}));
  for (int row : {8, 10, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24}) EXPECT_EQ(row_bytes(r, row), row_of()) << "row " << row;
}

void expect_key_demo_instructions(const test::RunResult& r) {
  EXPECT_EQ(row_bytes(r, 10), row_of({{25, "Demonstration of the ASC function,"}}));
  EXPECT_EQ(row_bytes(r, 11), row_of({{25, "which produces the ASCII code number"}}));
  EXPECT_EQ(row_bytes(r, 12), row_of({{25, "for any character."}}));
  EXPECT_EQ(row_bytes(r, 14), row_of({{25, "Type any character ..."}}));
  EXPECT_EQ(row_bytes(r, 16), row_of({{25, "Press <ESC> key to return to menu."}}));
}

void expect_code_demo_instructions(const test::RunResult& r) {
  EXPECT_EQ(row_bytes(r, 10), row_of({{25, "Demonstration of the CHR$ function,"}}));
  EXPECT_EQ(row_bytes(r, 11), row_of({{25, "which produces the character for"}}));
  EXPECT_EQ(row_bytes(r, 12), row_of({{25, "any ASCII number (0 to 255)."}}));
  EXPECT_EQ(row_bytes(r, 14), row_of({{25, "Type any ASCII number ..."}}));
  EXPECT_EQ(row_bytes(r, 16), row_of({{25, "Press <0> key to return to menu."}}));
}

// --- banner and menu

TEST(GlyphexMenu, BannerAndMenuOnTheFirstScreen) {
  const auto r = run_glyphex("wait-text \"" + kMenuPrompt + "\"\n");
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  expect_banner(r);
  expect_bands(r);
  expect_menu(r);
  EXPECT_EQ(r.state.at("border"), 1);
  EXPECT_EQ(viewport_top(r), 8);
  EXPECT_EQ(viewport_bottom(r), 24);
  EXPECT_EQ(r.state.at("cursor").at("row"), 15);
  EXPECT_EQ(r.state.at("cursor").at("column"), 27 + static_cast<int>(kMenuPrompt.size()));
  EXPECT_EQ(r.state.at("cursor").at("visible"), false);
}

TEST(GlyphexMenu, BannerSurvivesEveryClearOfTheWorkBand) {
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"menu redrawn", menu_reply("4") + menu_reply("0")},
      {"key result", kInKeyDemo + "key a\nwait 0.5\n"},
      {"back from keys", kInKeyDemo + "key a\nwait 0.5\nkey ESC\n"},
      {"character result", kInCodeDemo + code_reply("65")},
      {"control code result", kInCodeDemo + code_reply("12") + code_reply("13")},
      {"back from characters, into keys", kInCodeDemo + code_reply("66") + code_reply("0") + kInKeyDemo + "key F1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run_glyphex(c.script);
    ASSERT_EQ(r.status, kExitRunFor) << r.err;
    expect_banner(r);
    expect_bands(r);
    EXPECT_EQ(r.state.at("border"), 1);
    EXPECT_EQ(r.state.at("cursor").at("visible"), false);
  }
}

TEST(GlyphexMenu, RepliesOtherThanTheChoicesRedrawTheMenu) {
  for (const std::string reply : {"0", "4", "2.5", "1.5", "-1", ""}) {
    SCOPED_TRACE("reply '" + reply + "'");
    // The first wait-text holds the next key until the redraw has cleared
    // the reply away: a mark typed on the new prompt shows it was asked again.
    const auto r = run_glyphex(menu_reply(reply) + "wait 1\ntype \"7\"\n");
    ASSERT_EQ(r.status, kExitRunFor) << r.err;
    expect_menu(r, "7");
    expect_banner(r);
  }
}

TEST(GlyphexMenu, ChoicesOneAndTwoStartTheirDemonstrations) {
  const auto keys = run_glyphex(menu_reply("1") + "wait 1\n");
  ASSERT_EQ(keys.status, kExitRunFor) << keys.err;
  expect_key_demo_instructions(keys);
  for (int row : {8, 9, 13, 15, 17, 18, 19, 20, 21, 22, 23, 24}) EXPECT_EQ(row_bytes(keys, row), row_of()) << "row " << row;

  const auto codes = run_glyphex(menu_reply("2") + "wait 1\n");
  ASSERT_EQ(codes.status, kExitRunFor) << codes.err;
  expect_code_demo_instructions(codes);
  EXPECT_EQ(row_bytes(codes, 20), row_of({{25, kCodePrompt}}));
  for (int row : {8, 9, 13, 15, 17, 18, 19, 21, 22, 23, 24}) EXPECT_EQ(row_bytes(codes, row), row_of()) << "row " << row;
}

TEST(GlyphexMenu, AReplyThatIsNotANumberIsAskedForAgain) {
  const auto r = run_glyphex(menu_reply("two") + "wait 1\n");
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  // The services answer on the next row and ask again below it; the menu
  // itself is not drawn again.
  EXPECT_EQ(row_bytes(r, 15), row_of({{27, kMenuPrompt + "two"}}));
  EXPECT_NE(row_bytes(r, 16), row_of());
  EXPECT_EQ(row_bytes(r, 17), row_of({{1, kMenuPrompt}}));

  const auto then_two = run_glyphex(menu_reply("two") + "wait 1\ntype \"2\"\nkey ENTER\nwait 1\n");
  ASSERT_EQ(then_two.status, kExitRunFor) << then_two.err;
  expect_code_demo_instructions(then_two);
}

TEST(GlyphexMenu, ChoiceThreeClearsTheWholeScreenAndEnds) {
  const auto r = run_glyphex(kInKeyDemo + "key a\nwait 0.5\nkey ESC\n" + menu_reply("3"));
  ASSERT_EQ(r.status, kExitEnded) << r.err;
  EXPECT_TRUE(r.state.at("ended").get<bool>());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      ASSERT_EQ(r.char_at(row, column), ' ') << "row " << row << " column " << column;
      ASSERT_EQ(r.attr_at(row, column), kExitColours) << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(r.state.at("border"), 0);
  EXPECT_EQ(r.state.at("foreground"), 15);
  EXPECT_EQ(r.state.at("background"), 0);
  EXPECT_EQ(viewport_top(r), 1);
  EXPECT_EQ(viewport_bottom(r), 25);
  EXPECT_EQ(r.state.at("cursor").at("row"), 1);
  EXPECT_EQ(r.state.at("cursor").at("column"), 1);
}

// --- key demonstration

TEST(GlyphexKeys, EachKeyShowsItsCodes) {
  const struct {
    const char* key;
    std::string result;  // row 20
  } cases[] = {
      {"a", row_of({{25, "ASC (\"a\") =  97 "}})},
      {"Z", row_of({{25, "ASC (\"Z\") =  90 "}})},
      {"SPACE", row_of({{25, "ASC (\" \") =  32 "}})},
      {"CTRL-A", row_of({{25, "ASC (\"\x01\") =  1 "}})},
      {"BACKSPACE", row_of({{25, "ASC (\"\x08\") =  8 "}})},
      // A key without a character: both codes, its 0 shown as it prints.
      {"F1", row_of({{25, std::string("ASC (\"\0;\") =  0  59 ", 20)}})},
      {"UP", row_of({{25, std::string("ASC (\"\0H\") =  0  72 ", 20)}})},
      {"ALT-X", row_of({{25, std::string("ASC (\"\0-\") =  0  45 ", 20)}})},
      {"code 130 0", row_of({{25, "ASC (\"\x82\") =  130 "}})},
      // The Tab key goes out unchanged: it moves on to the next tab stop.
      {"TAB", row_of({{25, "ASC (\"  \") =  9 "}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto r = run_glyphex(kInKeyDemo + "key " + c.key + "\nwait 0.5\n");
    ASSERT_EQ(r.status, kExitRunFor) << r.err;
    EXPECT_EQ(row_bytes(r, 20), c.result);
    EXPECT_EQ(row_bytes(r, 21), row_of());
    EXPECT_EQ(row_bytes(r, 22), row_of());
    expect_key_demo_instructions(r);
    expect_bands(r);
    EXPECT_EQ(viewport_top(r), 20);
    EXPECT_EQ(viewport_bottom(r), 22);
    EXPECT_EQ(r.state.at("cursor").at("visible"), false);
  }
}

TEST(GlyphexKeys, ANewKeyReplacesTheLastResult) {
  const auto r = run_glyphex(kInKeyDemo + "key F10\nwait 0.5\nkey 7\nwait 0.5\n");
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  EXPECT_EQ(row_bytes(r, 20), row_of({{25, "ASC (\"7\") =  55 "}}));
}

TEST(GlyphexKeys, LineControlKeysShowNothingAndKeepTheLastResult) {
  const auto before = run_glyphex(kInKeyDemo + "key q\nwait 0.5\n");
  // Enter, and Ctrl with J, L and K: codes 13, 10, 12 and 11.
  const auto after = run_glyphex(kInKeyDemo + "key q\nwait 0.5\nkey ENTER\nkey CTRL-J\nkey CTRL-L\nkey CTRL-K\nwait 0.5\n");
  ASSERT_EQ(before.status, kExitRunFor) << before.err;
  ASSERT_EQ(after.status, kExitRunFor) << after.err;
  EXPECT_EQ(row_bytes(before, 20), row_of({{25, "ASC (\"q\") =  113 "}}));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_bytes(after, row), row_bytes(before, row)) << "row " << row;
  EXPECT_EQ(after.memory, before.memory);
  EXPECT_EQ(after.state.at("cursor"), before.state.at("cursor"));
}

TEST(GlyphexKeys, EscReturnsToTheMenuAtOnce) {
  // Esc as the first key, and after a result; either way the menu comes back
  // whole, and nothing of the demonstration is left.
  for (const std::string& keys : {std::string("key ESC\n"), std::string("key x\nwait 0.5\nkey ESC\n")}) {
    SCOPED_TRACE(keys);
    const auto r = run_glyphex(kInKeyDemo + keys + "wait 1\n");
    ASSERT_EQ(r.status, kExitRunFor) << r.err;
    expect_menu(r);
    expect_banner(r);
    EXPECT_EQ(viewport_top(r), 8);
    EXPECT_EQ(viewport_bottom(r), 24);
  }
}

TEST(GlyphexKeys, KeysTypedAheadAreShownInTurn) {
  // Keys typed while the instructions are written wait for the polls; the
  // last of them is the one left on screen.
  const auto r = run_glyphex(menu_reply("1") + "key b\nkey c\nkey F2\nwait 1\n");
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  EXPECT_EQ(row_bytes(r, 20), row_of({{25, std::string("ASC (\"\0<\") =  0  60 ", 20)}}));
}

// --- character demonstration

TEST(GlyphexCodes, EveryPrintingCodeShowsItsCharacterBetweenTheQuotes) {
  // Codes that `print_text` draws as a character; the cursor-moving control
  // codes, the bell and the tab have their own test below.
  for (int code = 1; code <= 255; ++code) {
    if (code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31)) continue;
    SCOPED_TRACE(code);
    const auto r = run_glyphex(kInCodeDemo + code_reply(std::to_string(code)));
    ASSERT_EQ(r.status, kExitRunFor) << r.err;
    const std::string number = " " + std::to_string(code) + " ";
    const std::string result = "CHR$(" + number + ") = \"" + std::string(1, static_cast<char>(code)) + "\"";
    ASSERT_EQ(row_bytes(r, 22), row_of({{25, result}}));
    ASSERT_EQ(row_bytes(r, 20), row_of({{25, kCodePrompt}}));
    ASSERT_EQ(row_bytes(r, 21), row_of());
    ASSERT_EQ(row_bytes(r, 23), row_of());
  }
}

TEST(GlyphexCodes, ResultBandAndColoursAfterAResult) {
  const auto r = run_glyphex(kInCodeDemo + code_reply("65"));
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  expect_code_demo_instructions(r);
  expect_bands(r);
  EXPECT_EQ(viewport_top(r), 20);
  EXPECT_EQ(viewport_bottom(r), 23);
  EXPECT_EQ(r.state.at("cursor").at("row"), 20);
  EXPECT_EQ(r.state.at("cursor").at("column"), 25 + static_cast<int>(kCodePrompt.size()));
}

TEST(GlyphexCodes, ControlCodesGoToPrintTextUnchanged) {
  const struct {
    int code;
    std::string rows[4];  // 20 to 23, the prompt written again over row 20
  } cases[] = {
      // The bell sounds and moves nothing.
      {7, {row_of({{25, kCodePrompt}}), row_of(), row_of({{25, "CHR$( 7 ) = \"\""}}), row_of()}},
      // The tab moves on to the next tab stop, column 41.
      {9, {row_of({{25, kCodePrompt}}), row_of(), row_of({{25, "CHR$( 9 ) = \"   \""}}), row_of()}},
      // Line feed: down a row in the same column; the line end below scrolls the band.
      {10, {row_of({{25, kCodePrompt}}), row_of({{25, "CHR$( 10 ) = \""}}), row_of({{39, "\""}}), row_of()}},
      // Home: the band's top left.
      {11, {row_of({{1, "\""}, {25, kCodePrompt}}), row_of(), row_of({{25, "CHR$( 11 ) = \""}}), row_of()}},
      // Form feed clears the band.
      {12, {row_of({{1, "\""}, {25, kCodePrompt}}), row_of(), row_of(), row_of()}},
      // Carriage return ends the line; the second line end scrolls the band.
      {13, {row_of({{25, kCodePrompt}}), row_of({{25, "CHR$( 13 ) = \""}}), row_of({{1, "\""}}), row_of()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto r = run_glyphex(kInCodeDemo + code_reply(std::to_string(c.code)) + "wait 0.5\n");
    ASSERT_EQ(r.status, kExitRunFor) << r.err;
    for (int row = 20; row <= 23; ++row) EXPECT_EQ(row_bytes(r, row), c.rows[row - 20]) << "row " << row;
    for (int row = 17; row <= 19; ++row) EXPECT_EQ(row_bytes(r, row), row_of()) << "row " << row;
    expect_code_demo_instructions(r);
    expect_banner(r);
    EXPECT_EQ(viewport_top(r), 20);
    EXPECT_EQ(viewport_bottom(r), 23);
    EXPECT_EQ(r.tones.empty(), c.code != 7) << r.tones;
  }
}

TEST(GlyphexCodes, OutOfRangeAndFractionsAreAskedAgainWithoutAMessage) {
  // Before any result: the prompt is written again over the first one, at
  // row 20 and in the work band.
  const auto first = run_glyphex(kInCodeDemo + code_reply("-1") + "wait 1\n");
  ASSERT_EQ(first.status, kExitRunFor) << first.err;
  EXPECT_EQ(row_bytes(first, 20), row_of({{25, kCodePrompt + "-1"}}));
  for (int row = 21; row <= 24; ++row) EXPECT_EQ(row_bytes(first, row), row_of()) << "row " << row;
  EXPECT_EQ(viewport_top(first), 8);

  // After a result: the result stays and nothing else appears; the typed
  // text of the last refusal is left where the new prompt did not reach.
  const std::string refusals = code_reply("65") + code_reply("-1") + code_reply("256") + code_reply("65.5");
  const auto kept = run_glyphex(kInCodeDemo + refusals + "wait 1\n");
  ASSERT_EQ(kept.status, kExitRunFor) << kept.err;
  EXPECT_EQ(row_bytes(kept, 20), row_of({{25, kCodePrompt + "65.5"}}));
  EXPECT_EQ(row_bytes(kept, 21), row_of());
  EXPECT_EQ(row_bytes(kept, 22), row_of({{25, "CHR$( 65 ) = \"A\""}}));
  EXPECT_EQ(row_bytes(kept, 23), row_of());
  EXPECT_EQ(row_bytes(kept, 24), row_of());
  expect_code_demo_instructions(kept);

  // And the next whole number in range is shown as usual.
  const auto next = run_glyphex(kInCodeDemo + refusals + code_reply("255"));
  ASSERT_EQ(next.status, kExitRunFor) << next.err;
  EXPECT_EQ(row_bytes(next, 20), row_of({{25, kCodePrompt}}));
  EXPECT_EQ(row_bytes(next, 22), row_of({{25, "CHR$( 255 ) = \"\xFF\""}}));
}

TEST(GlyphexCodes, ZeroReturnsToTheMenuAndTheDemonstrationStartsAfresh) {
  const auto menu = run_glyphex(kInCodeDemo + code_reply("66") + code_reply("0") + "wait 1\n");
  ASSERT_EQ(menu.status, kExitRunFor) << menu.err;
  expect_menu(menu);
  EXPECT_EQ(viewport_top(menu), 8);
  EXPECT_EQ(viewport_bottom(menu), 24);

  const auto again = run_glyphex(kInCodeDemo + code_reply("66") + code_reply("0") + kInCodeDemo + "wait 1\n");
  ASSERT_EQ(again.status, kExitRunFor) << again.err;
  expect_code_demo_instructions(again);
  EXPECT_EQ(row_bytes(again, 20), row_of({{25, kCodePrompt}}));
  EXPECT_EQ(row_bytes(again, 22), row_of());
  EXPECT_EQ(viewport_top(again), 8);
}

}  // namespace
}  // namespace cga
