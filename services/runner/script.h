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

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace cga {

// One command of a parsed script, as a KeyScript gives it back.
struct ScriptCommand {
  enum class Kind : uint8_t { wait, wait_text, key, snap, type, at, stop };
  Kind kind = Kind::wait;
  int line = 0;           // in the script file
  KeyCode key;            // key
  uint64_t wait_us = 0;   // wait: machine time to pass, in microseconds
  uint64_t at_us = 0;     // at: microseconds of machine time from the start
  std::string_view text;  // wait-text, type (code page 437), snap name: held by the script
};

// A parsed script, held close to its size for the largest scripts (16 MiB
// of the shortest lines): a command is 8 bytes (its kind, its line and a
// small payload) and every text, and any number too large for a payload,
// sits in one buffer shared by the script. A `type` stays one command
// holding its text, typed a key at a time as it is played.
class KeyScript {
 public:
  size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }
  // Decoded on each call; its text stays valid while the script lives.
  ScriptCommand operator[](size_t i) const;
  ScriptCommand at(size_t i) const;  // throws std::out_of_range past the end

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ScriptCommand;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ScriptCommand;
    const_iterator(const KeyScript* script, size_t i) : script_(script), i_(i) {}
    ScriptCommand operator*() const { return (*script_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const KeyScript* script_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The bytes its storage has taken from the allocator.
  size_t held_bytes() const { return commands_.capacity() * sizeof(Packed) + data_.capacity(); }

 private:
  friend KeyScript parse_script(const std::string& text, const std::string& source);
  // kind: a Kind; line: up to 2^25, more than a 16 MiB script has; payload:
  // a key's two codes, a time (below 2^35 us, else a place in data_), or a
  // text's place in data_ (24 bits) and length (12 bits, the longest held
  // as four bytes before the text).
  struct Packed {
    uint64_t kind : 3;
    uint64_t line : 25;
    uint64_t payload : 36;
  };
  static_assert(sizeof(Packed) == 8);
  void add(ScriptCommand::Kind kind, int line, uint64_t payload);
  void add_time(ScriptCommand::Kind kind, int line, uint64_t us);
  void add_text(ScriptCommand::Kind kind, int line, std::string_view text);
  uint64_t time_of(uint64_t payload) const;

  std::vector<Packed> commands_;
  std::vector<char> data_;
};

// `type` presses a key a character, this much machine time apart.
inline constexpr double kTypeGapSeconds = 0.05;

// A script that cannot be read; the message names the line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a script; `source` names it in messages ("keys.txt:3: ...").
KeyScript parse_script(const std::string& text, const std::string& source);
KeyScript load_script(const std::string& path);
// The latest moment that an `at` of the script names, in seconds (0 without one).
double last_at_seconds(const KeyScript& script);

// The key codes of a key name of the script ("a", "SPACE", "F1", "ALT-X").
// Returns false for an unknown name.
bool key_by_name(const std::string& name, KeyCode& out);
// The words after `key` that give back `key`: its name ("a", "SPACE",
// "CTRL-C"), or "code A S" for a key that has none.
std::string key_words(KeyCode key);
}  // namespace cga
