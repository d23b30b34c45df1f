// SPDX-License-Identifier: GPL-2.0-or-later
// Key scripts: one command a line, `#` begins a comment.
//
//   wait S            S seconds of machine time pass
//   at S              machine time passes until S seconds from the start of
//                     the run (at once if it is later already); S has up to
//                     six decimals, so `at 12.004183` is an exact microsecond
//   wait-text "TEXT"  machine time passes until TEXT shows within one row
//   key NAME          one key (a character, SPACE, ENTER, F1, CTRL-A, ...)
//   key code A S      a raw character code and scan code
//   type "TEXT"       a key a character, 50 ms of machine time apart
//   snap NAME         NAME.txt, .bin, .json and .png into the --out folder
//   stop              the run ends here, as --run-for ends it
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/keyboard.h"

namespace cga {

struct ScriptCommand {
  // `type` stays one command holding its text, typed a key at a time as it
  // is played: a script of long `type` lines holds about its own size.
  enum class Kind : uint8_t { wait, wait_text, key, snap, type, at, stop };
  Kind kind;
  KeyCode key;                  // key
  int line = 0;                 // in the script file, for messages
  double seconds = 0;           // wait
  std::string text;             // wait-text, type (code page 437), snap name
  uint64_t at_us = 0;           // at: microseconds of machine time
};

// `type` presses a key a character, this much machine time apart.
inline constexpr double kTypeGapSeconds = 0.05;

// A script that cannot be read; the message names the line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a script; `source` names it in messages ("keys.txt:3: ...").
std::vector<ScriptCommand> parse_script(const std::string& text, const std::string& source);
std::vector<ScriptCommand> load_script(const std::string& path);
// The latest moment that an `at` of the script names, in seconds (0 without one).
double last_at_seconds(const std::vector<ScriptCommand>& script);

// The key codes of a key name of the script ("a", "SPACE", "F1", "ALT-X").
// Returns false for an unknown name.
bool key_by_name(const std::string& name, KeyCode& out);
// The words after `key` that give back `key`: its name ("a", "SPACE",
// "CTRL-C"), or "code A S" for a key that has none.
std::string key_words(KeyCode key);
}  // namespace cga
