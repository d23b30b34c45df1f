// Key scripts: one command a line, `#` begins a comment.
//
//   wait S            S seconds of machine time pass
//   wait-text "TEXT"  machine time passes until TEXT shows within one row
//   key NAME          one key (a character, SPACE, ENTER, F1, CTRL-A, ...)
//   key code A S      a raw character code and scan code
//   type "TEXT"       a key a character, 50 ms of machine time apart
//   snap NAME         NAME.txt, .bin, .json and .png into the --out folder
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "machine/keyboard.h"

namespace cga {

struct ScriptCommand {
  // `type` stays one command holding its text, typed a key at a time as it
  // is played: a script of long `type` lines holds about its own size.
  enum class Kind : uint8_t { wait, wait_text, key, snap, type };
  Kind kind;
  KeyCode key;                  // key
  int line = 0;                 // in the script file, for messages
  double seconds = 0;           // wait
  std::string text;             // wait-text, type (code page 437), snap name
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

// The key codes of a key name of the script ("a", "SPACE", "F1", "ALT-X").
// Returns false for an unknown name.
bool key_by_name(const std::string& name, KeyCode& out);

}  // namespace cga
