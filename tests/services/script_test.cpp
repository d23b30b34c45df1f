// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <utility>

#include "machine/pc_keys.h"
#include "runner/key_recorder.h"
#include "runner/script.h"
#include "support/run.h"

namespace cga {
namespace {

using Kind = ScriptCommand::Kind;

// Thirteen commands come from fifteen lines of text: the comment and the empty end make none. `at`
// and `stop` have their own test further down.
TEST(KeyScript, ParsesEveryCommand) {
  const auto commands = parse_script(R"(# a comment
wait 1.5
wait-text "Press <Q> to quit"   # trailing comment
key SPACE
key q
key F10
key ctrl-c
key ALT-X
key ALT-0
key code 0 59
key #
type "ab"
type "é½"
snap title
)",
                                     "keys.txt");
  // ASSERT, not EXPECT: the checks below index up to commands[12], which a shorter result would
  // not hold.
  ASSERT_EQ(commands.size(), 13u);
  EXPECT_EQ(commands[0].kind, Kind::wait);
  EXPECT_EQ(commands[0].wait_us, 1500000u);
  EXPECT_EQ(commands[0].line, 2);
  EXPECT_EQ(commands[1].kind, Kind::wait_text);
  EXPECT_EQ(commands[1].text, "Press <Q> to quit");
  // Each pair is the character and then the scan code, in the order of the `key` lines. A key
  // without a character has 0 first: F10 is {0, 0x44}. The last, `key #`, shows that a # standing
  // as the key's name does not begin a comment, though it does after the wait-text above.
  const KeyCode keys[] = {{32, 0x39}, {'q', 0x10}, {0, 0x44}, {3, 0x2E}, {0, 0x2D}, {0, 0x81}, {0, 59}, {'#', 0x04}};
  // The eight keys follow the wait and the wait-text, hence the offset: i = 0 is commands[2] and i
  // = 7 is commands[9].
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(commands[2 + i].kind, Kind::key);
    EXPECT_EQ(commands[2 + i].key, keys[i]) << "command " << 2 + i;
  }
  // type: its text, typed a key a character as it is played (below).
  EXPECT_EQ(commands[10].kind, Kind::type);
  // The text comes back without its quotes.
  EXPECT_EQ(commands[10].text, "ab");
  EXPECT_EQ(commands[11].kind, Kind::type);
  // The script is UTF-8, where é takes two bytes, but a command's text holds one code page 437
  // byte a character. Code that plays or compares the text must not treat it as UTF-8.
  EXPECT_EQ(commands[11].text, "\x82\xAB");  // é and ½ in code page 437
  EXPECT_EQ(commands[12].kind, Kind::snap);
  EXPECT_EQ(commands[12].text, "title");
}

// A refusal reads NAME:LINE: reason, with NAME being parse_script's second argument. The whole
// message is compared, so a change of wording in the parser has to be made here as well. An empty
// argument is quoted as '' and a negative wait is refused as if it were no number. The euro sign
// is sound UTF-8, refused because code page 437 has no such character.
TEST(KeyScript, ErrorsNameTheLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"wait\n", "keys.txt:1: wait needs a number of seconds, not ''"},
      {"\nwait -1\n", "keys.txt:2: wait needs a number of seconds, not '-1'"},
      {"wait 2s\n", "keys.txt:1: wait needs a number of seconds, not '2s'"},
      {"key BOGUS\n", "keys.txt:1: unknown key 'BOGUS'"},
      {"key\n", "keys.txt:1: unknown key ''"},
      {"key code 300 1\n", "keys.txt:1: '300' is not a code from 0 to 255"},
      {"key code 1\n", "keys.txt:1: key code needs a character code and a scan code"},
      {"type abc\n", "keys.txt:1: the text must be in double quotes"},
      {"wait-text \"\"\n", "keys.txt:1: wait-text needs a text"},
      {"type \"\xE2\x82\xAC\"\n", "keys.txt:1: the text has a character that code page 437 lacks"},
      {"snap ../escape\n", "keys.txt:1: snap needs a plain file name without a folder"},
      {"jump 3\n", "keys.txt:1: unknown command 'jump'"},
  };
  // The try stands inside the loop, so one wrong case is reported and the others still run.
  for (const auto& c : cases) {
    try {
      parse_script(c.script, "keys.txt");
      // Reached when nothing was thrown; the script is printed because the cases have no names.
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The keys a one-line script presses, waits left out.
std::vector<KeyCode> keys_of(const std::string& script) {
  std::vector<KeyCode> out;
  // The script is parsed into a temporary that the range-for keeps alive until the loop ends. A
  // ScriptError passes through to the caller, which reports it.
  for (const ScriptCommand& c : parse_script(script, "keys.txt")) {
    if (c.kind == Kind::key) out.push_back(c.key);
    // A `type` command is spread into one key a character here, so that `key a` and `type "a"`
    // give equal lists. The cast keeps bytes from 0x80 up, such as 0x82 for é, from turning
    // negative where char is signed.
    if (c.kind == Kind::type)
      for (char t : c.text) out.push_back(pc_keys::for_character(static_cast<uint8_t>(t)));
  }
  return out;
}

// Expected keys come from the same table that keys_of uses. For `type` lines the comparison
// therefore checks which characters were read and in what order, not the scan codes in the table.
KeyCode ch(char c) { return pc_keys::for_character(static_cast<uint8_t>(c)); }

TEST(KeyScript, EdgesOfTheAcceptedForms) {
  // The raw strings hand backslashes to the parser as written, and the line end is added by an
  // ordinary literal beside them. In `type "a\\"` the second backslash belongs to the first, so
  // the quote after it closes the text; a reader that looked one byte back would take that quote
  // for an escaped one and find no end. The last case has a # between escaped quotes, which must
  // stay text.
  const struct {
    std::string script;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"\xEF\xBB\xBFkey a\n", {ch('a')}},             // a byte-order mark on line 1
      {"key code 010 010\n", {{10, 10}}},                 // decimal, not octal
      {"key code 0 59\r\n", {{0, 59}}},
      {R"(type "a\\")" "\n", {ch('a'), ch('\\')}},  // an escaped backslash last
      {R"(type "a\\" # and a comment)" "\n", {ch('a'), ch('\\')}},
      {R"(type "\"#\"")" "\n", {ch('"'), ch('#'), ch('"')}},
  };
  for (const auto& c : cases) {
    try {
      // The catch below turns a refusal into a failure with the parser's reason, instead of an
      // exception that would end the test before the remaining cases.
      EXPECT_EQ(keys_of(c.script), c.keys) << c.script;
    } catch (const ScriptError& e) {
      ADD_FAILURE() << c.script << ": " << e.what();
    }
  }
}

// `at` is read digit by digit: every microsecond written comes back exactly,
// where a trip through a double could land a microsecond off.
TEST(KeyScript, AtIsAnExactMicrosecondFromTheStart) {
  // The whole part counts millions and the decimals are filled up to six digits: 12.004183 is 12 *
  // 1000000 + 4183, and .25 is 250000. The largest accepted time has nine digits on each side of
  // the point.
  const struct {
    const char* script;
    uint64_t us;
  } accepted[] = {
      {"at 0\n", 0},
      {"at 12.004183\n", 12004183},
      {"at 1.5\n", 1500000},
      {"at .25\n", 250000},
      {"at 0.000001\n", 1},
      {"at 4.35\n", 4350000},  // 4.35 * 1e6 is 4349999.999... as a double
      {"at 999999999.999999\n", 999999999999999},
      {"  at   7.100000   # a comment\n", 7100000},
  };
  for (const auto& c : accepted) {
    try {
      const auto commands = parse_script(c.script, "keys.txt");
      // commands[0] is read next, so a wrong count ends the test here.
      ASSERT_EQ(commands.size(), 1u) << c.script;
      EXPECT_EQ(commands[0].kind, Kind::at) << c.script;
      EXPECT_EQ(commands[0].at_us, c.us) << c.script;
    } catch (const ScriptError& e) {
      ADD_FAILURE() << c.script << ": " << e.what();
    }
  }
  // A seventh decimal is refused, not rounded, even in 1.0000001. A point needs a digit after it
  // but not before it: `3.` fails where `.25` passes. 1000000000 is one second past the largest
  // whole part, and an exponent is no part of the form.
  const struct {
    const char* script;
    const char* message;
  } refused[] = {
      {"at\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not ''"},
      {"at 1.0000001\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '1.0000001'"},
      {"at -1\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '-1'"},
      {"at 1e3\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '1e3'"},
      {"at 3.\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '3.'"},
      {"at 1.2.3\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '1.2.3'"},
      {"at .\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '.'"},
      {"at 1000000000\n", "keys.txt:1: at needs the seconds since the start, with at most six decimals, not '1000000000'"},
      {"stop now\n", "keys.txt:1: stop takes nothing after it, not 'now'"},
  };
  for (const auto& c : refused) {
    try {
      parse_script(c.script, "keys.txt");
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The counterpart of the refused `stop now`: alone on its line the word is a command of its own,
  // listed after the key.
  const auto stop = parse_script("key a\nstop\n", "keys.txt");
  ASSERT_EQ(stop.size(), 2u);
  EXPECT_EQ(stop[1].kind, Kind::stop);
}

TEST(KeyScript, AtSecondsAreWrittenAsTheyAreRead) {
  // Zero, the smallest step, both sides of one second, and the largest time that `at` accepts.
  for (const uint64_t us : {uint64_t{0}, uint64_t{1}, uint64_t{999999}, uint64_t{1000000}, uint64_t{12004183},
                            uint64_t{600000992}, uint64_t{999999999999999}}) {
    // The writer and the parser are checked against each other, so neither may change its form
    // alone.
    const auto commands = parse_script("at " + at_seconds(us) + "\n", "keys.txt");
    EXPECT_EQ(commands.at(0).at_us, us) << at_seconds(us);
  }
  // The round trip would also pass with another spelling, so two are fixed here. The zeros after
  // the point matter: 7 microseconds written as 0.7 would read back as 700000.
  EXPECT_EQ(at_seconds(12004183), "12.004183");
  EXPECT_EQ(at_seconds(7), "0.000007");
}

// Every code the keyboard can hold, written as a recording writes it, reads
// back as the same code: names where a key has one, codes where not.
TEST(KeyScript, EveryKeyIsWrittenSoThatItReadsBack) {
  // The counters are int because a uint8_t could not exceed 255 and the loop would not end.
  // Together the loops cover all 65536 pairs.
  for (int character = 0; character <= 255; ++character) {
    for (int scan = 0; scan <= 255; ++scan) {
      const KeyCode key{static_cast<uint8_t>(character), static_cast<uint8_t>(scan)};
      const std::string line = "key " + key_words(key) + "\n";
      try {
        const auto commands = parse_script(line, "keys.txt");
        // These checks are fatal, as is the FAIL below: a general fault would otherwise print a
        // failure for each of thousands of pairs.
        ASSERT_EQ(commands.size(), 1u) << line;
        ASSERT_EQ(commands[0].key, key) << line;
      } catch (const ScriptError& e) {
        FAIL() << line << e.what();
      }
    }
  }
  // A name is written when it stands for exactly this pair. {'7', 0x47} has the character 7 with a
  // scan code other than the one `key 7` gives, so it is spelled out in decimal: 0x37 is 55 and
  // 0x47 is 71. Writing just 7 would lose the scan code.
  const struct {
    KeyCode key;
    const char* words;
  } names[] = {{ch('a'), "a"},   {ch('#'), "#"},         {ch('"'), "\""},         {pc_keys::space, "SPACE"},
               {{0, 0x3B}, "F1"}, {{3, 0x2E}, "CTRL-C"}, {{'7', 0x47}, "code 55 71"}, {{0x82, 0}, "code 130 0"}};
  for (const auto& n : names) EXPECT_EQ(key_words(n.key), n.words);
}

// Every key name reads as its key in any case, and only the names: the
// forms around them (a number out of range, a letter too many, another
// separator) are unknown keys.
TEST(KeyScript, EveryKeyNameAndNoOtherIsAKey) {
  // at(0) throws if the line made no command, where [0] would have no such check. A ScriptError
  // goes to the caller.
  const auto key_of = [](const std::string& name) { return parse_script("key " + name + "\n", "keys.txt").at(0).key; };
  std::vector<std::pair<std::string, KeyCode>> names = {
      {"SPACE", pc_keys::space}, {"ENTER", pc_keys::enter}, {"ESC", pc_keys::escape}, {"TAB", pc_keys::tab},
      {"BACKSPACE", pc_keys::backspace}, {"HOME", {0, 0x47}}, {"UP", {0, 0x48}}, {"PGUP", {0, 0x49}},
      {"LEFT", {0, 0x4B}}, {"RIGHT", {0, 0x4D}}, {"END", {0, 0x4F}}, {"DOWN", {0, 0x50}}, {"PGDN", {0, 0x51}},
      {"INS", {0, 0x52}}, {"DEL", {0, 0x53}}};
  // The function keys' scan codes run on without a gap: F1 is 0x3A + 1 = 0x3B and F10 is 0x3A + 10
  // = 0x44.
  for (int n = 1; n <= 10; ++n) names.emplace_back("F" + std::to_string(n), KeyCode{0, static_cast<uint8_t>(0x3A + n)});
  // The expected letter and digit keys are taken from pc_keys, which spares a table of 62 codes.
  for (char c = 'A'; c <= 'Z'; ++c) {
    names.emplace_back(std::string("CTRL-") + c, pc_keys::ctrl_letter(c));
    names.emplace_back(std::string("ALT-") + c, pc_keys::alt_letter(c));
  }
  for (int d = 0; d <= 9; ++d) names.emplace_back("ALT-" + std::to_string(d), pc_keys::alt_digit(d));
  // Two codes in plain numbers, so that the comparison with pc_keys does not rest on its helpers
  // alone. C is the third letter, hence the character 3.
  EXPECT_EQ(key_of("ctrl-c"), (KeyCode{3, 0x2E}));
  EXPECT_EQ(key_of("alt-1"), (KeyCode{0, 0x78}));
  for (const auto& [name, key] : names) {
    std::string lower;
    // tolower is defined for unsigned char values and EOF, so the char is cast first.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& spelling : {name, lower}) {
      try {
        EXPECT_EQ(key_of(spelling), key) << spelling;
      } catch (const ScriptError& e) {
        ADD_FAILURE() << spelling << ": " << e.what();
      }
    }
  }
  // Near misses of the accepted forms. F0 and F11 lie just outside F1 to F10, and F01 has a zero
  // in front. @ comes just before A in ASCII and [ just after Z, so a range test off by one would
  // let CTRL-@ or ALT-[ through. The last is É, one character in two bytes.
  for (const char* name : {"F0", "F11", "F01", "FF", "CTRL-", "CTRL-AB", "CTRL-1", "CTRL-@", "CTRL_A",
                           "CTRLA", "ALT-", "ALT-10", "ALT-!", "ALT-[", "ALT", "ENTERS", "ENTE", "SPAC", "PGUPX",
                           "DELETE", "INSERT", "ESCAPE", "\xC3\x89"}) {
    EXPECT_THROW(parse_script(std::string("key ") + name + "\n", "keys.txt"), ScriptError) << name;
  }
}

TEST(KeyScript, RefusedBytesAndQuotedInputIsMadeSafe) {
  // Control bytes come back in the message as visible \x1b or \x07, so that printing it sends no
  // escape sequence to a terminal; other text, such as the late byte-order mark, is quoted
  // unchanged. The NUL case gives its length, 7, since a plain literal would end at the NUL.
  // "\x1b" "c" is split because c is a hex digit and would join the escape.
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {"wait 1\nkey a\xEF\xBB\xBF\n", "keys.txt:2: unknown key 'a\xEF\xBB\xBF'"},  // a mark later is text
      {std::string("key a\0\n", 7), "keys.txt:1: the line holds a NUL byte"},
      {"type \"\xC0\xA1\"\n", "keys.txt:1: the line is not valid UTF-8"},       // overlong '!'
      {"wait 1\n\xFF\n", "keys.txt:2: the line is not valid UTF-8"},
      {"\x1b]2;X\x07 1\n", "keys.txt:1: unknown command '\\x1b]2;X\\x07'"},
      {"key \x1b[31m\n", "keys.txt:1: unknown key '\\x1b[31m'"},
      {"wait \x1b" "c\n", "keys.txt:1: wait needs a number of seconds, not '\\x1bc'"},
      {"key code \x07 1\n", "keys.txt:1: '\\x07' is not a code from 0 to 255"},
      {"key code 1\x07 1\n", "keys.txt:1: '1\\x07' is not a code from 0 to 255"},
      {"key code 0x10 1\n", "keys.txt:1: '0x10' is not a code from 0 to 255"},
      {"snap a\x1b[2J\n", "keys.txt:1: snap needs a plain file name without control characters"},
      {"type \"" + std::string(70000, 'a') + "\"\n", "keys.txt:1: the line is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    try {
      parse_script(c.script, "keys.txt");
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// A `type` line is one command however long: a script of long lines
// holds about its own size, not two commands a character.
TEST(KeyScript, ALongTypeLineIsOneCommandHoldingItsText) {
  // The longest line stays under the limit of 65536 bytes: 65000 characters, plus seven for the
  // word, the space and the quotes.
  for (const size_t length : {size_t{1}, size_t{2}, size_t{65000}}) {
    const std::string text(length, 'a');
    const auto commands = parse_script("type \"" + text + "\"\ntype \"\"\nkey b\n", "keys.txt");
    ASSERT_EQ(commands.size(), 2u) << length << " (an empty type is nothing)";
    EXPECT_EQ(commands[0].kind, ScriptCommand::Kind::type);
    EXPECT_EQ(commands[0].text, text);
    EXPECT_EQ(commands[1].kind, ScriptCommand::Kind::key);
    EXPECT_EQ(commands[1].line, 3);
  }
}

// A script holds its commands compactly: small times and short texts in
// the command itself, the rest beside it. Each side of every edge, in one
// script so that what is held beside the commands interleaves, reads back
// as written, and stays so when the script is moved or copied.
TEST(KeyScript, EveryCommandReadsBackOnEachSideOfHowItIsHeld) {
  // Text lengths of 4094, 4095, 4096 and far beyond, so that a boundary off by one shows.
  const std::string a4094(4094, 'a'), b4095(4095, 'b'), c4096(4096, 'c'), d65000(65000, 'd');
  // 2^35 microseconds is 34359738368, written 34359.738368 in seconds. `wait` and `at` are each
  // tried at this value and one microsecond below it.
  const uint64_t edge = uint64_t{1} << 35;
  // Fields that a kind does not use are left zero or empty here, and are compared too, so data
  // leaking from a neighbouring command would show. Unlike `at`, `wait` rounds to the nearest
  // microsecond: 0.4 becomes 0 and 0.6 becomes 1. Just below 2^63 doubles lie 1024 apart, so the
  // wait meant as ...774000 is held as ...773760. A longer wait is cut to 2^63.
  const struct {
    std::string line;
    Kind kind;
    uint64_t us;       // wait, at
    std::string text;  // wait-text, type, snap
    KeyCode key;
  } cases[] = {
      {"wait 34359.738367", Kind::wait, edge - 1, {}, {}},
      {"wait 34359.738368", Kind::wait, edge, {}, {}},
      {"wait 0.0000004", Kind::wait, 0, {}, {}},
      {"wait 0.0000006", Kind::wait, 1, {}, {}},
      {"wait 9223372036854.774", Kind::wait, 9223372036854773760, {}, {}},  // just below 2^63 us
      {"wait 1e300", Kind::wait, uint64_t{1} << 63, {}, {}},  // no longer than 2^63 us
      {"at 34359.738367", Kind::at, edge - 1, {}, {}},
      {"at 34359.738368", Kind::at, edge, {}, {}},
      {"at 999999999.999999", Kind::at, 999999999999999, {}, {}},
      {"type \"" + a4094 + "\"", Kind::type, 0, a4094, {}},
      {"key code 255 255", Kind::key, 0, {}, {255, 255}},
      {"type \"" + b4095 + "\"", Kind::type, 0, b4095, {}},
      {"snap s", Kind::snap, 0, "s", {}},
      {"type \"" + c4096 + "\"", Kind::type, 0, c4096, {}},
      {"wait-text \"" + d65000 + "\"", Kind::wait_text, 0, d65000, {}},
      {"key code 0 0", Kind::key, 0, {}, {0, 0}},
      {"stop", Kind::stop, 0, {}, {}},
      {"type \"x\"", Kind::type, 0, "x", {}},
  };
  // Two lines that make no command come first, so case i stands on line i + 3.
  std::string script = "# the edges\n\n";
  for (const auto& c : cases) script += c.line + "\n";
  const KeyScript parsed = parse_script(script, "keys.txt");
  KeyScript first = parse_script(script, "keys.txt");
  // The copy is made from the moved script, so it also shows that a moved script can be copied.
  // `first` is not read after the move.
  const KeyScript moved = std::move(first);
  const KeyScript copied = moved;
  for (const KeyScript* held : {&parsed, &moved, &copied}) {
    ASSERT_EQ(held->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      const ScriptCommand command = (*held)[i];
      SCOPED_TRACE(c.line.substr(0, 40));
      EXPECT_EQ(command.kind, c.kind);
      EXPECT_EQ(command.line, static_cast<int>(i) + 3);
      // For kinds other than wait this reads at_us, which must be 0 for keys, texts and stop.
      EXPECT_EQ(command.kind == Kind::wait ? command.wait_us : command.at_us, c.us);
      EXPECT_EQ(command.text, c.text);
      EXPECT_EQ(command.key, c.key);
    }
  }
}

TEST(KeyScript, AScriptFileHasABoundedSize) {
  const std::string folder = test::fresh_folder();
  const std::string big = folder + "/big.txt";
  // An endless file: a zero device of our own as root (the system's may be
  // in use by other programs), else the system's.
  std::string zero = folder + "/zero";
  // Character device 1, 5 is Linux's zero device. Making one takes privileges and can fail even
  // for root, as in a container; either way the test falls back to the system's own.
  if (::geteuid() != 0 || ::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) zero = "/dev/zero";
  {
    // The block closes the stream, so the whole file is written out before load_script opens it.
    std::ofstream out(big, std::ios::binary);
    const std::string line = "wait 0.001\n";
    // The loop stops at the first size above 16 MiB. With 11 bytes a line that is 1525202 lines,
    // or 16777222 bytes, six more than the limit.
    for (size_t size = 0; size <= (16u << 20); size += line.size()) out << line;
  }
  // The zero device has no end and no useful size, so the limit has to act on the bytes as they
  // are read. The last two cases carry the system's own error text; a folder is refused with that
  // too.
  const struct {
    std::string path, message;
  } cases[] = {
      {big, big + ": the key script is larger than 16 MiB"},
      {zero, zero + ": the key script is larger than 16 MiB"},
      {folder + "/none.txt", folder + "/none.txt: cannot read the key script: No such file or directory"},
      {folder, folder + ": cannot read the key script: Is a directory"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    try {
      load_script(c.path);
      ADD_FAILURE() << "accepted: " << c.path;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Refusing a file that is too large must not take long, however much more it could deliver.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.path;
  }
}

}  // namespace
}  // namespace cga
