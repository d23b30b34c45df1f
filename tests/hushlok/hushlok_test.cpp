// SPDX-License-Identifier: GPL-2.0-or-later
// HUSHLOK through the headless runner: its two screens, the keys it throws
// away, the keys the masked keyboard holds through the pause and delivers on
// the unmasking, and the interrupt mask it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hushlok/hushlok.h"
#include "runner/runner.h"
#include "support/run.h"

namespace cga {
namespace {

const std::string kFirstPrompt = "Enter some text into the system - ";
const std::string kEnterPrompt = "If the cursor is still on this line, press <ENTER> - ";

// Up to the pause: the first line, then keys typed ahead of the mask, which
// must be thrown away. They come with the Enter, so that they are waiting in
// the buffer when the mask is set.
const std::string kToThePause =
    "wait-text \"" + kFirstPrompt + "\"\n"
    "type \"first line\"\n"
    "key ENTER\nkey x\nkey y\nkey z\n"
    "wait-text \"We will pause for about 20 secs\"\n";
const std::string kToTheLastLine = "wait-text \"enter a line of text\"\n";

struct Row {
  int row;
  std::string text;  // trailing blanks left out
};

std::string trimmed(const std::string& row) {
  const size_t last = row.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : row.substr(0, last + 1);
}

// The rows of a screen dump, trailing blanks left out.
std::vector<std::string> screen_rows(const std::string& dump) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(trimmed(dump.substr(start, end - start)));
  return rows;
}
std::vector<std::string> screen_rows(const test::RunResult& r) {
  std::vector<std::string> rows;
  for (const std::string& row : r.rows) rows.push_back(trimmed(row));
  return rows;
}

// The whole screen: the rows given, every other row blank.
void expect_screen(const std::vector<std::string>& rows, const std::vector<Row>& want) {
  ASSERT_EQ(rows.size(), 25u);
  std::vector<std::string> expected(25);
  for (const Row& w : want) expected[static_cast<size_t>(w.row - 1)] = w.text;
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

const std::vector<Row> kFirstScreen = {
    {1, kFirstPrompt + "first line"},
    {4, " First, the program will disable the keyboard"},
    {5, "        using - out 33,2."},
    {7, "Next, the keyboard input buffer will be cleared"},
    {8, "      using the code in lines 360 to 390."},
    {10, "At this time enter information into the program."},
    {11, "  As you can see, the program is not accepting"},
    {12, "  any input from the keyboard."},
    {14, "We will pause for about 20 secs for typing -"},
};

// The second screen with the line read at row 7 and, once there, the last
// line typed.
std::vector<Row> second_screen(const std::string& line, const std::string& last = "") {
  std::vector<Row> rows = {
      {1, "We will now enable the keyboard using -"},
      {2, "  Out 33,0."},
      {4, "And last we will print out the information in the"},
      {5, "  buffer."},
      {7, trimmed(kEnterPrompt + line)},
      {8, line},
      {10, "To verify correct keyboard operation,"},
      {11, "  enter a line of text -."},
      {12, last},
      {13, last},
  };
  return rows;
}

test::RunResult run_hushlok(const std::string& script, double run_for = 60) {
  return test::run(hushlok::program, script, {"--run-for", std::to_string(run_for)});
}

int cursor_row(const nlohmann::json& state) { return state.at("cursor").at("row").get<int>(); }
int cursor_column(const nlohmann::json& state) { return state.at("cursor").at("column").get<int>(); }

TEST(Hushlok, NothingTypedDuringThePauseIsShownThen) {
  // Stopped ten seconds into the pause, with keys typed since it began.
  const auto r = run_hushlok(kToThePause + "wait 1\ntype \"during\"\nkey ENTER\nkey F1\n", 10);
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  expect_screen(screen_rows(r), kFirstScreen);
  EXPECT_EQ(r.state.at("pic_mask"), 2);
  EXPECT_EQ(cursor_row(r.state), 15);
  EXPECT_EQ(cursor_column(r.state), 1);
}

TEST(Hushlok, HeldKeysArriveInOrderWhenThePauseEnds) {
  // Snapshots just before and just after the 20 seconds of the pause, timed
  // from the moment its text shows.
  const auto r = run_hushlok(kToThePause + "wait 1\ntype \"abc\"\nwait 18.7\nsnap before\nwait 0.5\nsnap after\n", 25);
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  expect_screen(screen_rows(test::read_file(r.folder + "/before.txt")), kFirstScreen);
  EXPECT_EQ(nlohmann::json::parse(test::read_file(r.folder + "/before.json")).at("pic_mask"), 2);

  // The input at row 7 has the held keys and waits for more, after them.
  std::vector<Row> after = second_screen("abc");
  after.resize(5);
  expect_screen(screen_rows(test::read_file(r.folder + "/after.txt")), after);
  const auto state = nlohmann::json::parse(test::read_file(r.folder + "/after.json"));
  EXPECT_EQ(state.at("pic_mask"), 0);
  EXPECT_EQ(state.at("ended"), false);
  EXPECT_EQ(cursor_row(state), 7);
  EXPECT_EQ(cursor_column(state), 57);
}

TEST(Hushlok, AWholeRunShowsTheHeldAndTheTypedLines) {
  const auto r = run_hushlok(kToThePause + "wait 2\ntype \"held\"\n" +
                             "wait-text \"" + kEnterPrompt + "held\"\ntype \" and more\"\nkey ENTER\n" +
                             kToTheLastLine + "type \"last one\"\nkey ENTER\n");
  ASSERT_EQ(r.status, kExitEnded) << r.err;
  // The first line and the typed-ahead keys are never shown.
  expect_screen(screen_rows(r), second_screen("held and more", "last one"));
  EXPECT_EQ(r.state.at("ended"), true);
  EXPECT_EQ(r.state.at("pic_mask"), 0);
  EXPECT_EQ(cursor_row(r.state), 14);
  EXPECT_EQ(cursor_column(r.state), 1);
}

TEST(Hushlok, WithNothingTypedTheInputWaitsAtTheEndOfRowSeven) {
  const auto r = run_hushlok(kToThePause, 30);
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  std::vector<Row> rows = second_screen("");
  rows.resize(5);
  expect_screen(screen_rows(r), rows);
  EXPECT_EQ(r.state.at("pic_mask"), 0);
  EXPECT_EQ(cursor_row(r.state), 7);
  EXPECT_EQ(cursor_column(r.state), 54);
}

TEST(Hushlok, AnEnterAmongTheHeldKeysEndsTheLineAtOnce) {
  const std::string held = kToThePause + "wait 3\ntype \"ab\"\nkey ENTER\ntype \"cd\"\n";

  // With nothing typed after the pause: row 7 was ended by the held Enter,
  // and the keys after it are already the start of the last line.
  const auto waiting = run_hushlok(held, 30);
  ASSERT_EQ(waiting.status, kExitRunFor) << waiting.err;
  std::vector<Row> rows = second_screen("ab");
  rows.resize(8);
  rows.push_back({12, "cd"});
  expect_screen(screen_rows(waiting), rows);
  EXPECT_EQ(cursor_row(waiting.state), 12);
  EXPECT_EQ(cursor_column(waiting.state), 3);

  const auto ended = run_hushlok(held + kToTheLastLine + "type \"ef\"\nkey ENTER\n");
  ASSERT_EQ(ended.status, kExitEnded) << ended.err;
  expect_screen(screen_rows(ended), second_screen("ab", "cdef"));
}

TEST(Hushlok, AnEmptyLastLineIsWrittenBackEmpty) {
  const auto r = run_hushlok(kToThePause + "wait 1\nkey q\nkey ENTER\n" + kToTheLastLine + "key ENTER\n");
  ASSERT_EQ(r.status, kExitEnded) << r.err;
  expect_screen(screen_rows(r), second_screen("q", ""));
  // The empty line was ended: the cursor stands below row 13.
  EXPECT_EQ(cursor_row(r.state), 14);
  EXPECT_EQ(cursor_column(r.state), 1);
}

TEST(Hushlok, TheMaskedKeyboardHoldsOnlyTheFirstKeys) {
  // Twenty keys into a store of sixteen: the rest are lost. Of the sixteen,
  // the buffer takes fifteen, and the BIOS beeps for the one it cannot.
  const auto r = run_hushlok(kToThePause + "wait 1\ntype \"abcdefghijklmnopqrst\"\n", 30);
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  EXPECT_EQ(trimmed(r.row(7)), kEnterPrompt + "abcdefghijklmno");
  size_t beeps = 0;
  for (char c : r.tones) beeps += c == '\n';
  EXPECT_EQ(beeps, 1u) << r.tones;
}

}  // namespace
}  // namespace cga
