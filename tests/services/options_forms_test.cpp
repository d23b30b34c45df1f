// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's accepted and refused forms, word for word: what each
// sets, and each refusal's status and one-line message. The options are
// defined only as the command line needs them; this table holds that to
// the behaviour of every option defined.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "runner/options.h"
#include "support/parse.h"
#include "support/run.h"

namespace cga {
namespace {

using test::Parse;
using test::parse;

// What an accepted command line set, one field a word, defaults left out.
std::string summary(const Options& o) {
  // A default-built Options is the yardstick, so the expected words need no change when a default
  // elsewhere does not touch them. An option given its own default leaves no word, the same as one
  // not given: "--screenshot-shape frame" sums up to an empty string.
  const Options d;
  // Numbers print in the stream's default form, six significant digits with an exponent where that
  // is shorter: 0.000001 reads 1e-06, 1000000 reads 1e+06, and 1e3 reads 1000. The expected
  // strings are written to match this, not to match what was typed.
  std::ostringstream s;
  // The enum prints as its number, so the expected strings depend on the order of its values:
  // terminal is 2 and headless is 3. Reordering the enum means changing the tables.
  if (o.frontend != d.frontend) s << "frontend=" << static_cast<int>(o.frontend) << " ";
  if (o.keys_file != d.keys_file) s << "keys=" << o.keys_file << " ";
  if (o.speed != d.speed) s << "speed=" << o.speed << " ";
  // Tested for being set, not against a default: the value is read only when there is one, and any
  // value given shows up. The scale below works the same way.
  if (o.run_for) s << "run-for=" << *o.run_for << " ";
  if (o.out_dir != d.out_dir) s << "out=" << o.out_dir << " ";
  // A word of its own, apart from the folder's name: naming the default folder outright would
  // still show here, though the comparison above would print nothing.
  if (o.out_dir_given) s << "out-given ";
  if (o.dump_text != d.dump_text) s << "dump-text=" << o.dump_text << " ";
  if (o.dump_memory != d.dump_memory) s << "dump-memory=" << o.dump_memory << " ";
  if (o.dump_state != d.dump_state) s << "dump-state=" << o.dump_state << " ";
  if (o.screenshot != d.screenshot) s << "screenshot=" << o.screenshot << " ";
  if (o.screenshot_4x3) s << "4:3 ";
  if (o.tones != d.tones) s << "tones=" << o.tones << " ";
  if (o.wav != d.wav) s << "wav=" << o.wav << " ";
  if (o.scale) s << "scale=" << *o.scale << " ";
  if (o.mute) s << "mute ";
  if (o.exit_at_end) s << "exit-at-end ";
  if (o.terminal_graphics != d.terminal_graphics) s << "graphics=" << o.terminal_graphics << " ";
  if (o.terminal_colors != d.terminal_colors) s << "colors=" << o.terminal_colors << " ";
  if (o.terminal_sound != d.terminal_sound) s << "sound=" << o.terminal_sound << " ";
  if (o.record != d.record) s << "record=" << o.record << " ";
  if (o.record_shape != d.record_shape) s << "record-shape=" << o.record_shape << " ";
  if (o.record_fps != d.record_fps) s << "record-fps=" << o.record_fps << " ";
  if (o.record_keys != d.record_keys) s << "record-keys=" << o.record_keys << " ";
  // No accepted case expects a warning, so a form that starts to give one fails its comparison
  // even when its fields are right.
  for (const std::string& w : o.warnings) s << "warning=" << w << " ";
  // Each word ends in a space, the last one too, so the expected strings must end in one. The
  // words come in the order of the lines above, whatever order the options were typed in.
  return s.str();
}

// GoogleTest builds a new fixture for each test and runs SetUp before its body, so the folder is
// in place before the first parse.
class OptionForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // No settings file of the user's.
    home_ = test::fresh_folder();
    // The 1 replaces a value already in the environment. The setting belongs to the whole process
    // and is not put back, so tests run later in the same program see it too. setenv copies the
    // string, so the variable outlives home_.
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  }
  std::string home_;
};

TEST_F(OptionForms, EachAcceptedFormSetsWhatItSays) {
  const struct {
    // Only the arguments, with no program name in front. Paths for --keys and --out must exist on
    // the machine running the test, hence /dev/null, /tmp and /; the table of refusals holds the
    // missing ones.
    std::vector<std::string> args;
    // The exact summary, final space included.
    std::string set;
  } cases[] = {
      {{}, ""},
      {{"--speed", "2"}, "speed=2 "},
      {{"--speed=2.5"}, "speed=2.5 "},
      {{"--frontend", "headless", "--run-for", "0.000001"}, "frontend=3 run-for=1e-06 "},
      {{"--frontend=terminal"}, "frontend=2 "},
      {{"--run-for=1e3"}, "run-for=1000 "},
      {{"--mute"}, "mute "},
      {{"--mute", "--exit-at-end"}, "mute exit-at-end "},
      {{"--mute=true"}, "mute "},
      {{"--mute=false"}, ""},
      {{"--mute", "--mute"}, "mute "},
      {{"--"}, ""},
      {{"--out", "/tmp"}, "out=/tmp out-given "},
      {{"--out=/"}, "out=/ out-given "},
      {{"--keys", "/dev/null"}, "keys=/dev/null "},
      {{"--dump-text", "a.txt", "--dump-memory", "b.bin", "--dump-state", "c.json"}, "dump-text=a.txt dump-memory=b.bin dump-state=c.json "},
      {{"--screenshot", "s.png", "--screenshot-shape", "4:3"}, "screenshot=s.png 4:3 "},
      {{"--screenshot-shape", "frame"}, ""},
      {{"--tones", "t.txt", "--wav", "w.wav"}, "tones=t.txt wav=w.wav "},
      {{"--scale", "1.5"}, "scale=1.5 "},
      {{"--terminal-graphics", "sixel", "--terminal-colors", "256", "--terminal-sound", "bell"}, "graphics=sixel colors=256 sound=bell "},
      {{"--record", "run.GIF", "--record-shape", "frame", "--record-fps", "half"}, "record=run.GIF record-shape=frame record-fps=half "},
      {{"--record", "run.webm"}, "record=run.webm "},
      {{"--record-keys", "k.txt"}, "record-keys=k.txt "},
      {{"--dump-text", "-"}, "dump-text=- "},
      {{"--speed", "1e-6"}, "speed=1e-06 "},
      {{"--speed", "1000000"}, "speed=1e+06 "},
      // A value that looks like an option is the value.
      {{"--dump-text", "--mute"}, "dump-text=--mute "},
      {{"--record-keys", "--no-such-option"}, "record-keys=--no-such-option "},
  };
  for (const auto& c : cases) {
    const Parse p = parse(c.args);
    std::string shown;
    // Quotes keep an empty argument visible and show where each one ends: --speed 2 reads
    // "--speed", "2", in a failure.
    for (const std::string& a : c.args) shown += "\"" + a + "\", ";
    // Status -1 means the line was accepted and nothing has ended the program; 0 is kept for help
    // and the version. A refusal here stops the test, since the options of a refused line are not
    // worth comparing.
    ASSERT_EQ(p.status, -1) << shown << p.message;
    // The whole summary is compared, so an option that also sets some other field fails as surely
    // as one that sets nothing.
    EXPECT_EQ(summary(p.options), c.set) << shown;
  }
}

TEST_F(OptionForms, EachRefusedFormIsItsStatusAndOneLine) {
  const struct {
    std::vector<std::string> args;
    // Unexpected words are listed last first, so --spee 2 is reported as "2 --spee".
    std::string message;  // after "tumbrix: "
  } cases[] = {
      {{"--speed", "0"}, "--speed: must be a number from 0.000001 to 1000000, not '0'"},
      {{"--speed"}, "--speed: 1 required FLOAT:0.000001 TO 1000000 missing"},
      {{"--speed", "fast"}, "--speed: must be a number from 0.000001 to 1000000, not 'fast'"},
      {{"--speed=2000000"}, "--speed: must be a number from 0.000001 to 1000000, not '2000000'"},
      {{"--speed", ""}, "--speed: must be a number from 0.000001 to 1000000, not ''"},
      {{"--run-for", "-1"}, "--run-for: must be a number above 0, not '-1'"},
      {{"--run-for", "0"}, "--run-for: must be a number above 0, not '0'"},
      {{"--scale", "0"}, "--scale: must be a number above 0, not '0'"},
      {{"--frontend", "paper"}, "--frontend: paper not in {auto,window,terminal,headless,browser}"},
      {{"--frontend"}, "--frontend: 1 required TEXT:{auto,window,terminal,headless,browser} missing"},
      {{"--frontend", "headless", "--frontend", "window"}, "--frontend: At Most 1 required but received 2"},
      {{"--speed", "2", "--speed", "3"}, "--speed: At Most 1 required but received 2"},
      {{"--foo"}, "The following argument was not expected: --foo"},
      {{"--foo=1"}, "The following argument was not expected: --foo=1"},
      {{"--spee", "2"}, "The following arguments were not expected: 2 --spee"},
      {{"--Speed", "2"}, "The following arguments were not expected: 2 --Speed"},
      {{"-x"}, "The following argument was not expected: -x"},
      {{"-speed", "2"}, "The following arguments were not expected: 2 -speed"},
      {{"headless"}, "The following argument was not expected: headless"},
      {{"--mute", "extra"}, "The following argument was not expected: extra"},
      {{"--mute=maybe"}, "Could not convert: --mute = maybe"},
      {{"--dump-text", ""}, "--dump-text: must name a file, not ''"},
      {{"--dump-text"}, "--dump-text: 1 required FILE missing"},
      {{"--keys", "/nonexistent/keys.txt"}, "--keys: File does not exist: /nonexistent/keys.txt"},
      {{"--keys", "/tmp"}, "--keys: File is actually a directory: /tmp"},
      {{"--out", "/nonexistent/folder"}, "--out: Directory does not exist: /nonexistent/folder"},
      {{"--out", "/dev/null"}, "--out: Directory is actually a file: /dev/null"},
      {{"--record", "run.avi"}, "--record: 'run.avi' must end in .gif, .mp4, .mkv or .webm"},
      {{"--record", "run"}, "--record: 'run' must end in .gif, .mp4, .mkv or .webm"},
      {{"--record-shape", "square"}, "--record-shape: square not in {frame,4:3}"},
      {{"--record-fps", "60"}, "--record-fps: 60 not in {full,half}"},
      {{"--screenshot-shape", "16:9"}, "--screenshot-shape: 16:9 not in {frame,4:3}"},
      {{"--terminal-graphics", "ascii"}, "--terminal-graphics: ascii not in {auto,symbols,sixel,kitty}"},
      {{"--terminal-colors", "8"}, "--terminal-colors: 8 not in {auto,24bit,256,16}"},
      {{"--terminal-sound", "loud"}, "--terminal-sound: loud not in {auto,bell,audio}"},
      {{"--config", ""}, "--config: must name a file, not ''"},
      {{"--config", "/nonexistent/settings.toml"}, "/nonexistent/settings.toml: No such file or directory"},
      {{"--manual-page", "/nonexistent/page"}, ": File does not exist: /nonexistent/page"},
      {{"--speed", "2", "--foo"}, "The following argument was not expected: --foo"},
      // A bad value before --help is refused, not helped.
      {{"--speed", "0", "--help"}, "--speed: must be a number from 0.000001 to 1000000, not '0'"},
  };
  for (const auto& c : cases) {
    const Parse p = parse(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += "\"" + a + "\", ";
    // EXPECT, not ASSERT, so one changed refusal does not hide the rows after it.
    EXPECT_EQ(p.status, 2) << shown;
    // Equality with a single closing newline is what holds each refusal to one line.
    EXPECT_EQ(p.message, "tumbrix: " + c.message + "\n") << shown;
  }
}

// Help and the version are whole whatever else the line holds.
TEST_F(OptionForms, HelpAndTheVersionAreWholeWithOtherOptionsGiven) {
  const Parse help = parse({"--help"});
  // The loops below compare against this text, so there is no point in going on without it.
  ASSERT_EQ(help.status, 0);
  // The names are listed by hand: a new option is looked for in the help only once it is added
  // here.
  for (const char* name : {"--frontend", "--keys", "--speed", "--run-for", "--out", "--dump-text", "--dump-memory",
                           "--dump-state", "--screenshot", "--screenshot-shape", "--tones", "--wav", "--scale",
                           "--mute", "--exit-at-end", "--terminal-graphics", "--terminal-colors",
                           "--terminal-sound", "--record", "--record-shape", "--record-fps", "--record-keys",
                           "--config", "--version", "--help"})
    EXPECT_NE(help.message.find(name), std::string::npos) << name;
  // The parser knows this option, as its row among the refusals shows, but the help leaves it out.
  EXPECT_EQ(help.message.find("--manual-page"), std::string::npos);
  // Help wins over an unknown option that follows it, as --help --foo shows, while a bad value
  // ahead of it is refused with status 2 in the table above.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--mute", "--help"}, {"--speed", "2", "-h"}, {"--help", "--foo"}}) {
    const Parse p = parse(args);
    EXPECT_EQ(p.status, 0) << args.back();
    // Equal to the text from --help alone, so neither -h nor the options around it may alter a
    // character.
    EXPECT_EQ(p.message, help.message) << args.back();
  }
  // The version is asked for alone, after another option and before one.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--mute", "--version"}, {"--version", "--speed", "2"}}) {
    const Parse p = parse(args);
    EXPECT_EQ(p.status, 0);
    // The complete output, so a new version number has to be changed here as well.
    EXPECT_EQ(p.message, "tumbrix 1.0\n");
  }
}

}  // namespace
}  // namespace cga
