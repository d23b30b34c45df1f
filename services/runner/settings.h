// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: every option of the command line, a line each, named
// as the long option without its dashes, in the TOML form
//
//   # the window as I like it
//   speed = 2
//   mute = true
//   out = "/home/ada/shots"
//
// (a bare word or number, a "basic" string with \-escapes or a 'literal'
// one; `#` to the end of a line is a comment). Every refusal is one line
// naming the file, the line and the setting: "settings.toml:3: unknown
// setting 'spede'".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cga {

struct Setting {
  std::string name;   // as written ("run-for"; "run_for" is read as that)
  std::string value;  // quotes and escapes undone
  int line = 0;
};

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No settings file needs more; past it, the file is refused unread.
inline constexpr size_t kSettingsLimit = 1 << 20;

// The settings of `text`, in line order, each name once. `source` names
// the file in messages.
std::vector<Setting> parse_settings(std::string_view text, const std::string& source);

// Reads the settings file at `path`: a regular file (a FIFO, a device or a
// folder is refused without being read), at most kSettingsLimit bytes. A
// default file that is missing is no file; one that cannot be read is
// none either, and said in `warnings`. Throws SettingsError (one line).
std::vector<Setting> read_settings(const std::string& path, bool named_by_user, std::vector<std::string>& warnings);

}  // namespace cga
