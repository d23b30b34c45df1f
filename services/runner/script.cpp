// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/script.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "display/cp437.h"
#include "machine/pc_keys.h"
#include "output/printable.h"

namespace cga {

namespace {

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Bounds that no real script comes near, so that a wrong file (a device, a
// huge log) is refused at once instead of filling the memory.
constexpr size_t kMaxScriptBytes = size_t{16} << 20;
constexpr size_t kMaxLineBytes = 65536;

// Input quoted in a message, made safe for the terminal.
std::string shown(const std::string& text) { return "'" + printable(text) + "'"; }

// A double-quoted argument; a backslash makes the next character stand for
// itself (\" and \\).
std::string quoted(const std::string& rest, const std::string& where) {
  if (rest.empty() || rest.front() != '"') throw ScriptError(where + "the text must be in double quotes");
  std::string out;
  size_t i = 1;
  for (; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      out += rest[++i];
    } else if (rest[i] == '"') {
      break;
    } else {
      out += rest[i];
    }
  }
  if (i >= rest.size()) throw ScriptError(where + "the text must be in double quotes");
  if (i + 1 != rest.size()) throw ScriptError(where + "a quote inside the text must be written \\\"");
  const auto bytes = utf8_to_cp437(out);
  if (!bytes) throw ScriptError(where + "the text has a character that code page 437 lacks");
  return *bytes;
}

// A code written in decimal: a leading zero is no octal mark.
int byte_number(const std::string& word, const std::string& where) {
  int value = -1;
  if (!word.empty() && word.size() <= 3 && word.find_first_not_of("0123456789") == std::string::npos)
    value = std::stoi(word);
  if (value < 0 || value > 255) throw ScriptError(where + shown(word) + " is not a code from 0 to 255");
  return value;
}

// Seconds written in decimal with at most six decimals, read exactly: no
// trip through a binary fraction, so every microsecond written comes back.
bool exact_microseconds(const std::string& text, uint64_t& us) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (dot != std::string::npos && fraction.empty()) return false;
  if (whole.size() > 9 || fraction.size() > 6) return false;
  if ((text.find_first_not_of("0123456789.") != std::string::npos) || fraction.find('.') != std::string::npos)
    return false;
  us = 0;
  for (const char c : whole) us = us * 10 + static_cast<uint64_t>(c - '0');
  for (size_t i = 0; i < 6; ++i) us = us * 10 + (i < fraction.size() ? static_cast<uint64_t>(fraction[i] - '0') : 0);
  return true;
}

bool has_control(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::vector<ScriptCommand> parse_script(const std::string& text, const std::string& source) {
  std::vector<ScriptCommand> commands;
  // Held for the whole run: room for a command a line and no more.
  commands.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  const std::string name = printable(source);
  while (std::getline(in, raw)) {
    ++number;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    // An editor's byte-order mark before the first line is no command.
    if (number == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    if (raw.size() > kMaxLineBytes)
      throw ScriptError(where + "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    if (raw.find('\0') != std::string::npos) throw ScriptError(where + "the line holds a NUL byte");
    if (!valid_utf8(raw)) throw ScriptError(where + "the line is not valid UTF-8");
    std::string line = trim(raw);
    // A # begins a comment, unless it is inside quotes or is the key itself.
    bool in_quotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (in_quotes && line[i] == '\\') {
        ++i;  // an escaped character, whatever it is
        continue;
      }
      if (line[i] == '"') in_quotes = !in_quotes;
      if (line[i] == '#' && !in_quotes && !(i > 0 && line.compare(0, 4, "key ") == 0 && i == 4)) {
        line = trim(line.substr(0, i));
        break;
      }
    }
    if (line.empty()) continue;
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space));
    ScriptCommand command{ScriptCommand::Kind::wait, {}, number, 0, {}};
    if (word == "wait") {
      char* end = nullptr;
      command.seconds = std::strtod(rest.c_str(), &end);
      if (rest.empty() || *end != '\0' || !std::isfinite(command.seconds) || command.seconds < 0)
        throw ScriptError(where + "wait needs a number of seconds, not " + shown(rest));
    } else if (word == "at") {
      command.kind = ScriptCommand::Kind::at;
      if (!exact_microseconds(rest, command.at_us))
        throw ScriptError(where + "at needs the seconds since the start, with at most six decimals, not " + shown(rest));
    } else if (word == "stop") {
      command.kind = ScriptCommand::Kind::stop;
      if (!rest.empty()) throw ScriptError(where + "stop takes nothing after it, not " + shown(rest));
    } else if (word == "wait-text") {
      command.kind = ScriptCommand::Kind::wait_text;
      command.text = quoted(rest, where);
      if (command.text.empty()) throw ScriptError(where + "wait-text needs a text");
    } else if (word == "key") {
      command.kind = ScriptCommand::Kind::key;
      std::istringstream words(rest);
      std::string first, a, s, extra;
      words >> first;
      if (first == "code") {
        words >> a >> s;
        if (a.empty() || s.empty() || (words >> extra)) throw ScriptError(where + "key code needs a character code and a scan code");
        command.key = {static_cast<uint8_t>(byte_number(a, where)), static_cast<uint8_t>(byte_number(s, where))};
      } else if (rest.empty() || !key_by_name(rest, command.key)) {
        throw ScriptError(where + "unknown key " + shown(rest));
      }
    } else if (word == "type") {
      command.kind = ScriptCommand::Kind::type;
      command.text = quoted(rest, where);
      if (command.text.empty()) continue;  // nothing to type
    } else if (word == "snap") {
      command.kind = ScriptCommand::Kind::snap;
      command.text = rest;
      // A plain name: snapshots go into the --out folder and nowhere else.
      if (rest.empty() || rest.find_first_of("/\\") != std::string::npos || rest == "." || rest == "..")
        throw ScriptError(where + "snap needs a plain file name without a folder");
      if (has_control(rest)) throw ScriptError(where + "snap needs a plain file name without control characters");
    } else {
      throw ScriptError(where + "unknown command " + shown(word));
    }
    commands.push_back(command);
  }
  return commands;
}

double last_at_seconds(const std::vector<ScriptCommand>& script) {
  uint64_t last = 0;
  for (const ScriptCommand& command : script)
    if (command.kind == ScriptCommand::Kind::at) last = std::max(last, command.at_us);
  return static_cast<double>(last) / 1e6;
}

std::vector<ScriptCommand> load_script(const std::string& path) {
  const std::string name = printable(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ScriptError(name + ": cannot read the key script: " + std::strerror(errno));
  // Read in pieces up to the bound and one byte past it, never more.
  std::string text;
  char piece[65536];
  while (text.size() <= kMaxScriptBytes) {
    const ssize_t n = ::read(fd, piece, std::min(sizeof piece, kMaxScriptBytes + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw ScriptError(name + ": cannot read the key script: " + std::strerror(error));
    }
    if (n == 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  if (text.size() > kMaxScriptBytes) throw ScriptError(name + ": the key script is larger than 16 MiB");
  return parse_script(text, path);
}

}  // namespace cga
