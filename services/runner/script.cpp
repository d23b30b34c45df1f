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

// "keys.txt:3: ", the start of a message about a line: made only when a
// message is (a script has millions of lines).
struct Where {
  const std::string& name;
  int line;
  friend std::string operator+(const Where& w, const std::string& rest) {
    return w.name + ":" + std::to_string(w.line) + ": " + rest;
  }
};

// Input quoted in a message, made safe for the terminal.
std::string shown(const std::string& text) { return "'" + printable(text) + "'"; }

// A double-quoted argument; a backslash makes the next character stand for
// itself (\" and \\).
std::string quoted(const std::string& rest, const Where& where) {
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
int byte_number(const std::string& word, const Where& where) {
  int value = -1;
  if (!word.empty() && word.size() <= 3 && word.find_first_not_of("0123456789") == std::string::npos)
    value = std::stoi(word);
  if (value < 0 || value > 255) throw ScriptError(where + (shown(word) + " is not a code from 0 to 255"));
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

namespace {

constexpr uint64_t kTimeInData = uint64_t{1} << 35;  // a time's payload: a place in data_
constexpr uint64_t kPlaceBits = 24;                   // a place in data_: below 16 MiB
constexpr uint64_t kLongText = 4095;                  // a text's length field: held in data_

// Within a 16 MiB script every place fits: data_ never grows by more than
// the line that it holds something of.
uint64_t place_of(size_t size) {
  if (size >= (size_t{1} << kPlaceBits)) throw std::length_error("key script data past 16 MiB");
  return size;
}

}  // namespace

void KeyScript::add(ScriptCommand::Kind kind, int line, uint64_t payload) {
  Packed packed{};
  packed.kind = static_cast<uint64_t>(kind) & 7;
  packed.line = static_cast<uint64_t>(line) & ((uint64_t{1} << 25) - 1);
  packed.payload = payload & ((uint64_t{1} << 36) - 1);
  commands_.push_back(packed);
}

void KeyScript::add_time(ScriptCommand::Kind kind, int line, uint64_t us) {
  if (us < kTimeInData) return add(kind, line, us);
  const uint64_t place = place_of(data_.size());
  const char* bytes = reinterpret_cast<const char*>(&us);
  data_.insert(data_.end(), bytes, bytes + sizeof us);
  add(kind, line, kTimeInData | place);
}

void KeyScript::add_text(ScriptCommand::Kind kind, int line, std::string_view text) {
  const uint64_t place = place_of(data_.size());
  uint64_t length = text.size();
  if (length >= kLongText) {
    const auto size = static_cast<uint32_t>(text.size());
    const char* bytes = reinterpret_cast<const char*>(&size);
    data_.insert(data_.end(), bytes, bytes + sizeof size);
    length = kLongText;
  }
  data_.insert(data_.end(), text.begin(), text.end());
  add(kind, line, length << kPlaceBits | place);
}

uint64_t KeyScript::time_of(uint64_t payload) const {
  if ((payload & kTimeInData) == 0) return payload;
  uint64_t us = 0;
  std::memcpy(&us, data_.data() + static_cast<size_t>(payload & (kTimeInData - 1)), sizeof us);
  return us;
}

ScriptCommand KeyScript::operator[](size_t i) const {
  const Packed packed = commands_[i];
  ScriptCommand command;
  command.kind = static_cast<ScriptCommand::Kind>(packed.kind);
  command.line = static_cast<int>(packed.line);
  const uint64_t payload = packed.payload;
  switch (command.kind) {
    case ScriptCommand::Kind::key:
      command.key = {static_cast<uint8_t>(payload), static_cast<uint8_t>(payload >> 8)};
      break;
    case ScriptCommand::Kind::wait:
      command.wait_us = time_of(payload);
      break;
    case ScriptCommand::Kind::at:
      command.at_us = time_of(payload);
      break;
    case ScriptCommand::Kind::wait_text:
    case ScriptCommand::Kind::type:
    case ScriptCommand::Kind::snap: {
      auto place = static_cast<size_t>(payload & ((uint64_t{1} << kPlaceBits) - 1));
      auto length = static_cast<size_t>(payload >> kPlaceBits);
      if (length == kLongText) {
        uint32_t size = 0;
        std::memcpy(&size, data_.data() + place, sizeof size);
        length = size;
        place += sizeof size;
      }
      command.text = std::string_view(data_.data() + place, length);
      break;
    }
    case ScriptCommand::Kind::stop:
      break;
  }
  return command;
}

ScriptCommand KeyScript::at(size_t i) const {
  if (i >= size()) throw std::out_of_range("KeyScript::at");
  return (*this)[i];
}

KeyScript parse_script(const std::string& text, const std::string& source) {
  const std::string name = printable(source);
  if (text.size() > kMaxScriptBytes) throw ScriptError(name + ": the key script is larger than 16 MiB");
  KeyScript script;
  // Room for as many commands as the script can have, and for its texts
  // (what is reserved and never written costs no memory meanwhile).
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  // The shortest command is four characters ("stop", "at 1"), and a line
  // break parts it from the next.
  script.commands_.reserve(std::min(lines, (text.size() + 1) / 5));
  script.data_.reserve(text.size());
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string raw = text.substr(start, stop - start);
    start = stop + 1;
    ++number;
    const Where where{name, number};
    // An editor's byte-order mark before the first line is no command.
    if (number == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    if (raw.size() > kMaxLineBytes)
      throw ScriptError(where + ("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"));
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
    using Kind = ScriptCommand::Kind;
    if (word == "wait") {
      char* end = nullptr;
      const double seconds = std::strtod(rest.c_str(), &end);
      if (rest.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0)
        throw ScriptError(where + ("wait needs a number of seconds, not " + shown(rest)));
      // Held as the machine time it waits, to the nearest microsecond. A
      // wait past 2^63 us (292,000 years) waits that long: llround has no
      // answer there (x86 gives 2^63, a compiler folding it 2^63 - 1).
      const double us = seconds * 1e6;
      const uint64_t wait_us = us >= 0x1p63 ? uint64_t{1} << 63 : static_cast<uint64_t>(std::llround(us));
      script.add_time(Kind::wait, number, wait_us);
    } else if (word == "at") {
      uint64_t at_us = 0;
      if (!exact_microseconds(rest, at_us))
        throw ScriptError(where + ("at needs the seconds since the start, with at most six decimals, not " + shown(rest)));
      script.add_time(Kind::at, number, at_us);
    } else if (word == "stop") {
      if (!rest.empty()) throw ScriptError(where + ("stop takes nothing after it, not " + shown(rest)));
      script.add(Kind::stop, number, 0);
    } else if (word == "wait-text") {
      const std::string wanted = quoted(rest, where);
      if (wanted.empty()) throw ScriptError(where + "wait-text needs a text");
      script.add_text(Kind::wait_text, number, wanted);
    } else if (word == "key") {
      KeyCode key;
      std::istringstream words(rest);
      std::string first, a, s, extra;
      words >> first;
      if (first == "code") {
        words >> a >> s;
        if (a.empty() || s.empty() || (words >> extra)) throw ScriptError(where + "key code needs a character code and a scan code");
        key = {static_cast<uint8_t>(byte_number(a, where)), static_cast<uint8_t>(byte_number(s, where))};
      } else if (rest.empty() || !key_by_name(rest, key)) {
        throw ScriptError(where + ("unknown key " + shown(rest)));
      }
      script.add(Kind::key, number, uint64_t{key.character} | uint64_t{key.scan} << 8);
    } else if (word == "type") {
      const std::string typed = quoted(rest, where);
      if (typed.empty()) continue;  // nothing to type
      script.add_text(Kind::type, number, typed);
    } else if (word == "snap") {
      // A plain name: snapshots go into the --out folder and nowhere else.
      if (rest.empty() || rest.find_first_of("/\\") != std::string::npos || rest == "." || rest == "..")
        throw ScriptError(where + "snap needs a plain file name without a folder");
      if (has_control(rest)) throw ScriptError(where + "snap needs a plain file name without control characters");
      script.add_text(Kind::snap, number, rest);
    } else {
      throw ScriptError(where + ("unknown command " + shown(word)));
    }
  }
  // What was reserved and not needed is given back, unless it is little:
  // a shrink copies the whole, which for the largest scripts costs more
  // memory for a moment than the room it saves.
  const auto fit = [](auto& held) {
    if (held.capacity() - held.size() > held.size() / 4) held.shrink_to_fit();
  };
  fit(script.commands_);
  fit(script.data_);
  return script;
}

double last_at_seconds(const KeyScript& script) {
  uint64_t last = 0;
  for (const ScriptCommand& command : script)
    if (command.kind == ScriptCommand::Kind::at) last = std::max(last, command.at_us);
  return static_cast<double>(last) / 1e6;
}

KeyScript load_script(const std::string& path) {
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
  return parse_script(text, path);  // which refuses one past the bound
}

}  // namespace cga
