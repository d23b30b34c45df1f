// SPDX-License-Identifier: GPL-2.0-or-later
// TUMBRIX through the headless runner: the screens against the field's map,
// landings in every kind of bucket, the prompts, the repairs and the pace.
//
// The random sequence is never seeded and every wait is machine time, so a
// key script always gives the same run. The landings below are reached by
// timing the space bar from the moment the start prompt shows: the first
// ball always starts in the same column and sweeps at a fixed pace, so a
// given delay drops it from a given column, and the side steps that follow
// are the same every run. The delays were found by trying them once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "tumbrix/tumbrix.h"

namespace cga::tumbrix {
namespace {

using cga::test::RunResult;

// A screen as the runner saved it: a snapshot or the dumps at the end.
struct Screen {
  std::string memory;
  nlohmann::json state;
  uint8_t char_at(int row, int column) const { return byte(((row - 1) * 40 + column - 1) * 2); }
  uint8_t attr_at(int row, int column) const { return byte(((row - 1) * 40 + column - 1) * 2 + 1); }
  uint8_t byte(int offset) const { return static_cast<uint8_t>(memory.at(static_cast<size_t>(offset))); }
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(char_at(row, c));
    return out;
  }
  std::string row(int row) const { return text(row, 1, 40); }
  int border() const { return state.at("border").get<int>(); }
  double time() const { return state.at("machine_time").get<double>(); }
};

Screen final_screen(const RunResult& r) { return {r.memory, r.state}; }

Screen snapshot(const RunResult& r, const std::string& name) {
  Screen s{cga::test::read_file(r.folder + "/" + name + ".bin"), {}};
  s.state = nlohmann::json::parse(cga::test::read_file(r.folder + "/" + name + ".json"));
  return s;
}

struct Tone {
  double start;
  int hertz;
  double length;
};

std::vector<Tone> tones_of(const RunResult& r) {
  std::vector<Tone> out;
  std::istringstream in(r.tones);
  for (Tone t{}; in >> t.start >> t.hertz >> t.length;) out.push_back(t);
  return out;
}

std::vector<Tone> tones_at(const std::vector<Tone>& all, int hertz) {
  std::vector<Tone> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Tone& t) { return t.hertz == hertz; });
  return out;
}

constexpr uint8_t attr(int fore, int back = 6) { return static_cast<uint8_t>(back << 4 | fore); }

// The buckets as the field shows them: span and colour.
struct BucketSpan {
  int first, last, colour;
};
constexpr BucketSpan kBuckets[] = {{2, 2, 4},   {3, 7, 2},   {8, 8, 4},   {9, 12, 1},  {13, 16, 4},
                                   {17, 19, 6}, {20, 21, 3}, {22, 24, 6}, {25, 28, 4}, {29, 32, 1},
                                   {33, 33, 4}, {34, 38, 2}, {39, 39, 4}};
const std::string kLabelLine = " X  5  X 10  X  25 ?? 25  X  10 X  5  X";

// Cells of a peg row hold exactly the peg rule: "." in black where (r + c)
// mod 3 is 1, blanks elsewhere. (A blank may be blue where a ball passed.)
void expect_peg_cells(const Screen& s, int r, int first_column, int last_column) {
  for (int c = first_column; c <= last_column; ++c) {
    const bool peg = c >= 2 && (r + c) % 3 == 1;
    ASSERT_EQ(s.char_at(r, c), peg ? '.' : ' ') << "row " << r << " column " << c;
    if (peg) {
      ASSERT_EQ(s.attr_at(r, c), attr(0)) << "row " << r << " column " << c;
    }
  }
}

void expect_peg_rows(const Screen& s, int first_row, int last_row) {
  for (int r = first_row; r <= last_row; ++r) expect_peg_cells(s, r, 1, 39);
}

const std::string kAtStartPrompt = "wait-text \"<Q> to quit\"\n";

TEST(TumbrixScreens, TitleScreen) {
  const RunResult r = cga::test::run(program, "wait 5\nsnap title\n", {"--run-for", "5.1"});
  const Screen s = snapshot(r, "title");
  const std::vector<std::string> want = {
      "        Tumbrix",
      "        Ball-drop game.",
      "",
      "        A game of pegs, buckets, luck",
      "        For the colour adapter",
      "",
      "Press space bar to drop ball in bucket, ",
      "going in `X' bucket will end game.",
      "",
      "",
  };
  for (int row = 1; row <= 10; ++row) {
    std::string line = want[static_cast<size_t>(row - 1)];
    line.resize(40, ' ');
    EXPECT_EQ(s.row(row), line.substr(0, 40)) << "row " << row;
  }
  // The instruction is 74 characters: 40 on row 7 and its last 34 on row 8.
  EXPECT_EQ(s.text(8, 1, 34), "going in `X' bucket will end game.");
  for (int row = 1; row <= 25; ++row)
    for (int c = 1; c <= 40; ++c) ASSERT_EQ(s.attr_at(row, c), attr(14)) << row << "," << c;
  EXPECT_EQ(s.border(), 4);
  EXPECT_EQ(s.state["columns"], 40);
  EXPECT_EQ(s.state["cursor"]["visible"], true);
  EXPECT_EQ(s.state["cursor"]["row"], 10);
  EXPECT_EQ(s.state["cursor"]["column"], 1);
}

TEST(TumbrixScreens, FieldWithStartPromptFollowsTheScreenMap) {
  const RunResult r = cga::test::run(program, kAtStartPrompt + "snap field\n", {"--run-for", "20"});
  const Screen s = snapshot(r, "field");
  EXPECT_EQ(s.row(1), std::string(40, ' '));
  EXPECT_EQ(s.row(2), std::string(40, ' '));
  // Pegs everywhere but under the prompt, which is blue on brown.
  expect_peg_rows(s, 3, 11);
  expect_peg_rows(s, 14, 20);
  EXPECT_EQ(s.text(12, 6, 29), "Press <SPACE BAR> to begin or");
  EXPECT_EQ(s.text(13, 16, 11), "<Q> to quit");
  for (int c = 6; c <= 34; ++c) EXPECT_EQ(s.attr_at(12, c), attr(1));
  for (int c = 16; c <= 26; ++c) EXPECT_EQ(s.attr_at(13, c), attr(1));
  expect_peg_cells(s, 12, 1, 5);
  expect_peg_cells(s, 12, 35, 39);
  expect_peg_cells(s, 13, 1, 15);
  expect_peg_cells(s, 13, 27, 39);
  EXPECT_EQ(s.row(21), std::string(40, ' '));
  for (int row = 22; row <= 24; ++row) {
    EXPECT_EQ(s.char_at(row, 1), ' ');
    for (const BucketSpan& b : kBuckets)
      for (int c = b.first; c <= b.last; ++c) {
        EXPECT_EQ(s.char_at(row, c), 219) << row << "," << c;
        EXPECT_EQ(s.attr_at(row, c), attr(b.colour)) << row << "," << c;
      }
  }
  EXPECT_EQ(s.text(25, 1, 39), kLabelLine);
  for (int c = 1; c <= 39; ++c) EXPECT_EQ(s.attr_at(25, c), attr(1));
  // Column 40 is never written: it keeps the blank of the cleared screen.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.char_at(row, 40), ' ') << row;
    EXPECT_EQ(s.attr_at(row, 40), attr(14)) << row;
  }
  EXPECT_EQ(s.border(), 4);
  EXPECT_EQ(s.state["cursor"]["visible"], false);
}

// One landing of the first ball: the space that starts the game, then after
// `delay` seconds the space that drops the ball.
struct Landing {
  const char* bucket;
  double delay;
  int border;      // after the count
  int points;
  int hertz;       // of every counting tone
  bool game_over;
};

class TumbrixLanding : public ::testing::TestWithParam<Landing> {};

TEST_P(TumbrixLanding, ColoursTheBorderAndCountsThePoints) {
  const Landing& l = GetParam();
  std::ostringstream script;
  script << kAtStartPrompt << "key SPACE\nwait " << l.delay << "\nkey SPACE\nwait 8\n";
  const RunResult r = cga::test::run(program, script.str(), {"--run-for", "30"});
  ASSERT_EQ(r.status, 3) << r.err;
  const Screen s = final_screen(r);
  const std::vector<Tone> tones = tones_of(r);
  EXPECT_EQ(s.border(), l.border);
  const std::vector<Tone> counted = tones_at(tones, l.hertz);
  if (l.game_over) {
    // No counting: the score and the status line stay as the game began.
    EXPECT_EQ(s.text(1, 6, 28), "High score: 0    Score: 0   ");
    EXPECT_EQ(s.text(11, 16, 9), "Game Over");
    EXPECT_EQ(s.text(12, 6, 27), "Press <SPACE> to play again");
    EXPECT_EQ(s.text(13, 13, 15), "or <Q> to quit.");
    // The scale is the last thing played: 51 tones from 350 Hz down to 100.
    ASSERT_GE(tones.size(), 51u);
    for (int i = 0; i < 51; ++i) EXPECT_EQ(tones[tones.size() - 51 + i].hertz, 350 - 5 * i);
    return;
  }
  const std::string n = std::to_string(l.points);
  EXPECT_EQ(s.text(1, 6, 28 + 2 * static_cast<int>(n.size()) - 2),
            "High score: " + n + "    Score: " + n + "   ");
  // One tone per point, one tick each, back to back; after them only the
  // next ball's turns.
  ASSERT_EQ(counted.size(), static_cast<size_t>(l.points));
  for (const Tone& t : counted) EXPECT_NEAR(t.length, 1 / 18.2, 1e-4);
  for (size_t i = 1; i < counted.size(); ++i)
    EXPECT_NEAR(counted[i].start, counted[i - 1].start + counted[i - 1].length, 1e-5) << "point " << i + 1;
  for (const Tone& t : tones) {
    if (t.start > counted.back().start) {
      EXPECT_EQ(t.hertz, 3300);
    }
  }
  EXPECT_EQ(s.row(11).find("Game Over"), std::string::npos);
}

// Delays from the moment the start prompt shows. The bonus bucket's 72 points
// are 50 plus a random part that the same run always draws; from the 52nd
// point on the border takes random colours, the last of which is 12.
INSTANTIATE_TEST_SUITE_P(EachKindOfBucket, TumbrixLanding,
                         ::testing::Values(Landing{"ten", 0.0, 1, 10, 550, false},
                                           Landing{"x", 0.2, 4, 0, 0, true},
                                           Landing{"twenty_five", 0.3, 6, 25, 625, false},
                                           Landing{"five", 0.7, 2, 5, 525, false},
                                           Landing{"bonus", 1.5, 12, 72, 863, false}),
                         [](const auto& case_info) { return std::string(case_info.param.bucket); });

TEST(TumbrixScoring, BonusBorderIsCyanUntilThe52ndPoint) {
  const RunResult r = cga::test::run(program,
                                     kAtStartPrompt + "key SPACE\nwait 1.5\nkey SPACE\n"
                                                      "wait-text \"Score: 51 \"\nsnap at_51\n"
                                                      "wait-text \"Score: 72 \"\nsnap at_72\n",
                                     {"--run-for", "30"});
  EXPECT_EQ(snapshot(r, "at_51").border(), 3);
  EXPECT_EQ(snapshot(r, "at_72").border(), 12);
  // The pitch comes from the fractional points: 5 x 72.6... + 500.
  const std::vector<Tone> counted = tones_at(tones_of(r), 863);
  EXPECT_EQ(counted.size(), 72u);
}

TEST(TumbrixFlow, SpaceTypedDuringTheTitleStartsTheGameAtThePrompt) {
  // Without an early key: the moment the start prompt first shows.
  const RunResult waiting = cga::test::run(program, kAtStartPrompt + "snap prompt\n", {"--run-for", "20"});
  const double prompt_time = snapshot(waiting, "prompt").time();
  // With a space typed at 2 s, during the title's pause.
  const RunResult early = cga::test::run(program, "wait 2\nkey SPACE\nwait-text \"High score:\"\nsnap started\n",
                                         {"--run-for", "20"});
  const Screen s = snapshot(early, "started");
  EXPECT_LE(s.time(), prompt_time + 0.1);
  EXPECT_EQ(s.border(), 2);
  EXPECT_EQ(s.text(1, 6, 28), "High score: 0    Score: 0   ");
  expect_peg_rows(s, 3, 20);
}

TEST(TumbrixFlow, RepairsLeaveExactlyThePegRule) {
  // The first ball lands in an X bucket (0.2 s, as in the landing table); a
  // space answers the game-over prompt.
  const RunResult r = cga::test::run(program,
                                     kAtStartPrompt + "key SPACE\nwait 0.1\nsnap after_start\nwait 0.1\nkey SPACE\n"
                                                      "wait-text \"or <Q> to quit.\"\nkey SPACE\nwait 0.2\nsnap after_game_over\n",
                                     {"--run-for", "30"});
  expect_peg_rows(snapshot(r, "after_start"), 3, 20);
  const Screen s = snapshot(r, "after_game_over");
  expect_peg_rows(s, 3, 20);
  EXPECT_EQ(s.border(), 2);
  EXPECT_EQ(s.text(1, 6, 28), "High score: 0    Score: 0   ");
}

TEST(TumbrixFlow, QuitAtEitherPromptOnly) {
  struct Case {
    const char* name;
    std::string script;
  };
  // A two-character key and another letter are ignored at the prompts; q during
  // the sweep is ignored too (the game goes on to its X landing).
  const std::string to_game_over = kAtStartPrompt + "key SPACE\nwait 0.1\nkey q\nwait 0.1\nkey SPACE\n"
                                                    "wait-text \"or <Q> to quit.\"\nkey UP\nwait 0.5\n";
  const Case cases[] = {{"Q at start", kAtStartPrompt + "key F1\nkey x\nwait 0.5\nkey Q\n"},
                        {"q at start", kAtStartPrompt + "key q\n"},
                        {"Q at game over", to_game_over + "key Q\n"},
                        {"q at game over", to_game_over + "key q\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = cga::test::run(program, c.script, {"--run-for", "60"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.state["ended"], true);
    const Screen s = final_screen(r);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.row(row), std::string(40, ' ')) << row;
    EXPECT_EQ(s.attr_at(12, 6) >> 4, 6);
    EXPECT_EQ(s.border(), 4);
    EXPECT_EQ(r.state["columns"], 40);
  }
}

TEST(TumbrixFlow, SecondGameKeepsTheHighScore) {
  // Game 1: a space queued behind the starting one drops the first ball at
  // once from its starting column (10 points); the second ball, dropped
  // 0.2 s after the count, lands in an X bucket. Game 2: its first ball,
  // dropped 0.7 s after the game begins, scores 5; a second try at 0.3 s
  // scores 25 and carries the high score up with the score.
  const std::string game_1 = kAtStartPrompt + "key SPACE\nkey SPACE\nwait-text \"Score: 10 \"\nwait 0.2\nkey SPACE\n"
                                              "wait-text \"or <Q> to quit.\"\nsnap game_over\nkey SPACE\n"
                                              "wait-text \"Score: 0 \"\nsnap game_2\n";
  const RunResult lower = cga::test::run(program, game_1 + "wait 0.7\nkey SPACE\nwait 5\n", {"--run-for", "60"});
  EXPECT_EQ(snapshot(lower, "game_over").text(1, 6, 30), "High score: 10    Score: 10   ");
  const Screen second = snapshot(lower, "game_2");
  EXPECT_EQ(second.text(1, 6, 30), "High score: 10    Score: 0    ");
  EXPECT_EQ(second.border(), 2);
  EXPECT_EQ(final_screen(lower).text(1, 6, 29), "High score: 10    Score: 5   ");

  const RunResult higher = cga::test::run(program, game_1 + "wait 0.3\nkey SPACE\nwait-text \"Score: 11 \"\nsnap passed\nwait 5\n",
                                          {"--run-for", "60"});
  EXPECT_EQ(snapshot(higher, "passed").text(1, 6, 30), "High score: 11    Score: 11   ");
  EXPECT_EQ(final_screen(higher).text(1, 6, 30), "High score: 25    Score: 25   ");
}

TEST(TumbrixFlow, SameScriptSameRun) {
  const std::string script = kAtStartPrompt + "key SPACE\nwait 1.1\nkey SPACE\nwait 3\nkey SPACE\nwait 6\n";
  const RunResult a = cga::test::run(program, script, {"--run-for", "40"});
  const RunResult b = cga::test::run(program, script, {"--run-for", "40"});
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_EQ(a.tones, b.tones);
  EXPECT_EQ(a.state, b.state);
  EXPECT_FALSE(tones_of(a).empty());
}

// The pace of the original machine, in machine time.
TEST(TumbrixPace, SweepFallAndTitleAtSpeedOne) {
  // Let the first ball sweep for a while, then drop it into an X bucket.
  const RunResult r = cga::test::run(program, "wait 9.5\nsnap title\n" + kAtStartPrompt + "snap prompt\nkey SPACE\n"
                                                  "wait 3\nkey SPACE\nwait 6\n",
                                     {"--run-for", "40"});
  ASSERT_EQ(snapshot(r, "title").text(1, 9, 7), "Tumbrix");
  // The title stays for about ten seconds before the field replaces it.
  EXPECT_GT(snapshot(r, "prompt").time(), 10.0);
  EXPECT_LT(snapshot(r, "prompt").time(), 12.5);

  const std::vector<Tone> tones = tones_of(r);
  // Between two turns the ball moves from one end of row 2 to the other:
  // 37 steps from column 39 to column 2, or back.
  const std::vector<Tone> turns = tones_at(tones, 3300);
  ASSERT_GE(turns.size(), 2u);
  const double columns_per_second = 37 / (turns[1].start - turns[0].start);
  EXPECT_GE(columns_per_second, 30);
  EXPECT_LE(columns_per_second, 50);

  // The fall: 20 rows from row 2 to the bucket rows, from the drop to the
  // first tone of the end-of-game scale.
  const double drop = snapshot(r, "prompt").time() + 3;
  const auto scale = std::find_if(tones.begin(), tones.end(), [](const Tone& t) { return t.hertz == 350; });
  ASSERT_NE(scale, tones.end());
  const double rows_per_second = 20 / (scale->start - drop);
  EXPECT_GE(rows_per_second, 12);
  EXPECT_LE(rows_per_second, 20);
}

}  // namespace
}  // namespace cga::tumbrix
