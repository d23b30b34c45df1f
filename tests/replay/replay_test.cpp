// SPDX-License-Identifier: GPL-2.0-or-later
// --record-keys and its replay: the keys of a run, each at its machine
// moment, give back the whole run (video memory, state, tones, machine time
// and exit status), however the run ended and wherever the keys came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <unistd.h>
#include <sstream>

#include "glyphex/glyphex.h"
#include "hushlok/hushlok.h"
#include "runner/key_recorder.h"
#include "runner/runner.h"
#include "runner/script.h"
#include "runner/session.h"
#include "support/run.h"
#include "tumbrix/tumbrix.h"

namespace cga {
namespace {

// The lines of a recorded script that are commands, comments left out.
std::string commands_of(const std::string& script) {
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out += line + "\n";
  return out;
}

// A whole game: drops at uneven moments until an X bucket ends it, then Q.
const std::string kWholeGame =
    "wait-text \"<Q> to quit\"\nkey SPACE\n"
    "wait 0.913\nkey SPACE\nwait 2.417\nkey SPACE\nwait 1.003\nkey SPACE\nwait 3.331\nkey SPACE\n"
    "wait 0.777\nkey SPACE\nwait 2.009\nkey SPACE\nwait 1.5\nkey SPACE\nwait 2.71\nkey SPACE\n"
    "wait 0.61\nkey SPACE\nwait-text \"or <Q> to quit.\"\nwait 0.000437\nkey q\n";
const std::string kGlyphexMenu = "wait-text \"Enter (1 or 2) and press <ENTER> :-> \"\n";

struct Case {
  const char* name;
  const Program& program;
  std::string script;
  std::vector<std::string> args;
  bool stopped;  // stopped from outside rather than ended by the program
};

const Case kCases[] = {
    {"a whole game to the program's end", tumbrix::program, kWholeGame, {}, false},
    {"stopped by --run-for while a ball falls", tumbrix::program,
     "wait-text \"<Q> to quit\"\nkey SPACE\nwait 0.913\nkey SPACE\n", {"--run-for", "13.3"}, true},
    // Keys a microsecond apart inside one frame, between two service calls.
    {"every choice of the menu, keys inside one frame", glyphex::program,
     kGlyphexMenu + "type \"1\"\nkey ENTER\nwait-text \"Press <ESC> key\"\nkey a\nwait 0.000001\nkey F1\n"
                    "wait 0.0173\nkey ALT-X\nkey #\nkey code 130 0\nwait 0.5\nkey ESC\n" +
         kGlyphexMenu + "type \"2\"\nkey ENTER\nwait-text \"->: ? \"\ntype \"66\"\nkey ENTER\n"
                        "wait-text \"->: ? \"\ntype \"0\"\nkey ENTER\n" +
         kGlyphexMenu + "type \"3\"\nkey ENTER\n",
     {}, false},
    {"the script's own stop", glyphex::program,
     kGlyphexMenu + "type \"1\"\nkey ENTER\nwait 1.234567\nkey \"\nat 3.5\nstop\nkey b\n", {}, true},
    // Keys typed while the keyboard's interrupt is masked wait in its own
    // store; too many for the buffer beep when it opens.
    {"keys held while masked, a full buffer", hushlok::program,
     "wait-text \"Enter some text into the system - \"\ntype \"first line\"\nkey ENTER\nkey x\n"
     "wait-text \"We will pause for about 20 secs\"\nwait 1\ntype \"abcdefghijklmnopqrst\"\n"
     "wait-text \"press <ENTER> - \"\nkey ENTER\n"
     "wait-text \"enter a line of text\"\ntype \"last\"\nkey ENTER\n",
     {"--run-for", "60"}, false},
};

TEST(Replay, RecordedKeysReplayToTheSameBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string keys = test::fresh_folder() + "/run.keys";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--record-keys", keys});
    const auto played = test::run(c.program, c.script, args);
    const std::string recorded = test::read_file(keys);
    ASSERT_FALSE(recorded.empty()) << played.err;
    EXPECT_EQ(recorded.rfind("# " + std::string(c.program.name) + " 1.0: the keys of a run", 0), 0u) << recorded;
    EXPECT_EQ(commands_of(recorded).find("wait"), std::string::npos) << recorded;
    EXPECT_EQ(commands_of(recorded).ends_with("stop\n"), c.stopped) << recorded;

    // The replay has no --run-for: where the run was stopped, the keys say so.
    const auto replayed = test::run(c.program, recorded);
    EXPECT_EQ(replayed.status, played.status) << replayed.err;
    EXPECT_EQ(played.status, c.stopped ? kExitRunFor : kExitEnded) << played.err;
    EXPECT_EQ(replayed.memory, played.memory);
    EXPECT_EQ(replayed.state, played.state);
    EXPECT_EQ(replayed.tones, played.tones);

    // Recording the replay gives the same keys at the same moments again.
    const std::string again = test::fresh_folder() + "/again.keys";
    const auto twice = test::run(c.program, recorded, {"--record-keys", again});
    EXPECT_EQ(twice.status, played.status);
    EXPECT_EQ(commands_of(test::read_file(again)), commands_of(recorded));
  }
}

// What a listener of the keyboard hears: each key with its moment.
struct KeysHeard : KeyListener {
  std::vector<std::pair<uint64_t, KeyCode>> keys;
  void on_key(uint64_t us, KeyCode key) override { keys.emplace_back(us, key); }
};

std::vector<std::pair<uint64_t, KeyCode>> keys_of_script(const std::string& script) {
  std::vector<std::pair<uint64_t, KeyCode>> out;
  uint64_t at = 0;
  for (const ScriptCommand& c : parse_script(script, "run.keys")) {
    if (c.kind == ScriptCommand::Kind::at) at = c.at_us;
    if (c.kind == ScriptCommand::Kind::key) out.emplace_back(at, c.key);
  }
  return out;
}

// The moments of the keys, as the machine had them: odd microseconds, two
// inside one frame, two at one moment.
const std::vector<std::pair<uint64_t, KeyCode>> kMoments = {
    {1, {'a', 0x1E}}, {16683, {0, 0x3B}}, {16684, {13, 0x1C}}, {1234567, {'#', 0x04}},
    {1234567, {0x82, 0}}, {600000992, {'"', 0x28}}};

TEST(Replay, EachKeyIsWrittenAtTheMicrosecondItEntered) {
  const std::string path = test::fresh_folder() + "/run.keys";
  Machine machine;
  {
    KeyRecorder recorder(path, "# a header\n");
    machine.add_key_listener(&recorder);
    for (const auto& [us, key] : kMoments) {
      machine.advance_to(us);
      machine.press_key(key);
    }
    machine.remove_key_listener(&recorder);
    recorder.finish({600001000, true, "stopped by a test"});
  }
  const std::string written = test::read_file(path);
  EXPECT_EQ(written.rfind("# a header\n", 0), 0u);
  EXPECT_EQ(keys_of_script(written), kMoments) << written;
  EXPECT_TRUE(written.ends_with("at 600.001000\nstop\n")) << written;
}

TEST(Replay, AScriptKeyEntersAtItsMoment) {
  Options options;
  const auto frontend = make_headless_frontend(options);
  Machine machine;
  Runtime runtime(machine, nullptr);
  std::string script;
  for (const auto& [us, key] : kMoments) script += "at " + at_seconds(us) + "\nkey " + key_words(key) + "\n";
  // An `at` already past lets the next key in at once.
  script += "at 5\nkey z\nwait 0.000437\nkey y\n";
  Session session(*frontend, parse_script(script, "run.keys"), std::nullopt, ".", runtime);
  KeysHeard heard;
  machine.add_key_listener(&heard);
  machine.set_host(&session);
  // A program that polls every 7 microseconds: each moment above is on its way.
  while (machine.now_us() < 600002000) {
    machine.advance(7);
    while (machine.keyboard().take()) {
    }
  }
  machine.set_host(nullptr);
  // Each enters at the first poll from its moment on: the same moment, where
  // the poll falls on it.
  const auto polled = [](uint64_t due) { return (due + 6) / 7 * 7; };
  auto expected = kMoments;
  expected.emplace_back(600000992, KeyCode{'z', 0x2C});
  expected.emplace_back(polled(600000992) + 437, KeyCode{'y', 0x15});
  ASSERT_EQ(heard.keys.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(heard.keys[i].first, polled(expected[i].first)) << "key " << i;
    EXPECT_EQ(heard.keys[i].second, expected[i].second) << "key " << i;
  }
}

TEST(Replay, TheHeaderNamesTheOptionsThatChangeARun) {
  const std::string keys = test::fresh_folder() + "/run.keys";
  // Pace and outputs change nothing in the run: the header leaves them out.
  test::run(glyphex::program, "wait 1\n", {"--run-for", "2.5", "--speed", "3", "--mute", "--record-keys", keys});
  const std::string recorded = test::read_file(keys);
  EXPECT_EQ(recorded.find("--speed"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("--mute"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("--dump"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("\n# run with: --keys "), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" --run-for 2.5\n"), std::string::npos) << recorded;
  // Stopped at the first moment from 2.5 seconds on, and no key before.
  EXPECT_TRUE(std::regex_match(commands_of(recorded), std::regex("at 2\\.50[0-9]{4}\nstop\n"))) << recorded;
}

// Headless, with no --run-for, a run stops 600 seconds past the script's
// last `at`: the keys of a run longer than that reach their own stop.
TEST(Replay, TheHeadlessLimitCountsFromTheLastAt) {
  const struct {
    const char* script;
    int status;
    double from, to;  // the machine time it ends at
  } cases[] = {
      {"at 1234.5\nstop\n", kExitRunFor, 1234.5, 1234.52},
      {"at 10\nkey a\n", kExitRunFor, 610.0, 610.02},
      {"wait 5\nkey a\n", kExitRunFor, 600.0, 600.02},
      {"at 2000\nat 700\nkey a\n", kExitRunFor, 2600.0, 2600.02},
  };
  for (const auto& c : cases) {
    const auto r = test::run(glyphex::program, c.script);
    EXPECT_EQ(r.status, c.status) << c.script << r.err;
    const double at = r.state.at("machine_time").get<double>();
    EXPECT_TRUE(at >= c.from && at < c.to) << c.script << " ended at " << at;
  }
}

// A write that fails as the run goes (a full disk) does not stop the run:
// it goes on to its end, its dumps are written, and it fails with the reason.
TEST(Replay, AWriteThatFailsEndsTheRunAsAFailureNotInTheMiddle) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const auto r = test::run(glyphex::program, kGlyphexMenu + "type \"3\"\nkey ENTER\n", {"--record-keys", "/dev/full"});
  EXPECT_EQ(r.status, kExitFailed) << r.err;
  EXPECT_EQ(r.state.at("ended"), true);
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

TEST(Replay, AFileThatCannotBeMadeIsRefusedBeforeTheRun) {
  const std::string folder = test::fresh_folder();
  const auto r = test::run(glyphex::program, "wait 1\n", {"--record-keys", folder + "/no/such/folder/run.keys"});
  EXPECT_EQ(r.status, kExitUsage);  // as every output that can never be written
  EXPECT_NE(r.err.find("run.keys"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // Nothing ran: no dump was written.
  EXPECT_FALSE(std::filesystem::exists(r.folder + "/state.json"));
}

}  // namespace
}  // namespace cga
