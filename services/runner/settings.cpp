// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "display/cp437.h"
#include "output/printable.h"

namespace cga {

namespace {

// A cursor over one line of the settings file: at_ only moves forward, and a refusal throws with
// the file and line in front. It copies neither the line nor `where`, so both must outlive it.
// parse_settings uses one for the name and a second, begun past the '=', for the value.
class LineReader {
 public:
  LineReader(std::string_view line, const std::string& where) : line_(line), where_(where) {}

  [[noreturn]] void refuse(const std::string& why) const { throw SettingsError(where_ + why); }

  void skip_blanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
  }
  // Moves past blanks before it answers, so a false leaves the cursor on the next character that
  // matters. A '#' counts as the end, which covers comment lines and comments after a value alike.
  bool done() {
    skip_blanks();
    return at_ >= line_.size() || line_[at_] == '#';
  }
  // '\0' stands for the end of the line without ambiguity, because parse_settings refuses a line
  // with a NUL byte before it makes a reader.
  char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }

  std::string name() {
    const size_t start = at_;
    while (at_ < line_.size() && (std::isalnum(static_cast<unsigned char>(line_[at_])) || line_[at_] == '-' ||
                                  line_[at_] == '_'))
      ++at_;
    if (at_ == start) refuse("not a setting: '" + std::string(line_) + "' (a setting is NAME = VALUE)");
    std::string out(line_.substr(start, at_ - start));
    // One spelling for both forms, so that `run_for` and `run-for` also count as the same setting
    // when duplicates are looked for.
    for (char& c : out)
      if (c == '_') c = '-';
    return out;
  }

  // Blanks must be skipped before the call, or an opening quote would not be seen. A bare word
  // runs to a '#' or the end, inner blanks included: `2 x # note` gives "2 x". Only a quoted
  // string can therefore leave something behind it.
  std::string value(const std::string& setting) {
    const char quote = peek();
    if (quote == '"' || quote == '\'') return quoted(setting, quote);
    // A bare word: a number, true or false, up to a comment or the end.
    const size_t start = at_;
    while (at_ < line_.size() && line_[at_] != '#') ++at_;
    std::string out(line_.substr(start, at_ - start));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    // An empty value has to be written as a pair of quotes; `mute = # x` ends here.
    if (out.empty()) refuse(setting + ": no value");
    return out;
  }

 private:
  // Starts on the opening quote and leaves the cursor just past the closing one.
  std::string quoted(const std::string& setting, char quote) {
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= line_.size()) refuse(setting + ": the string has no closing " + std::string(1, quote));
      const char c = line_[at_++];
      if (c == quote) return out;
      // In single quotes a backslash is an ordinary character, so 'a\n' stays four... three
      // characters: a, backslash and n.
      if (c != '\\' || quote == '\'') {
        out += c;
        continue;
      }
      if (at_ >= line_.size()) refuse(setting + ": the string has no closing " + std::string(1, quote));
      const char e = line_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
        case 'U': {
          const size_t digits = e == 'u' ? 4 : 8;
          if (at_ + digits > line_.size()) refuse(setting + ": a \\" + std::string(1, e) + " escape needs " + std::to_string(digits) + " hex digits");
          const std::string hex(line_.substr(at_, digits));
          // Checked before the conversion, since std::stoul would take a sign or leading blanks
          // and stop quietly at the first bad digit. At most eight digits are left, so the value
          // fits and std::stoul cannot throw.
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            refuse(setting + ": a \\" + std::string(1, e) + " escape needs " + std::to_string(digits) + " hex digits");
          at_ += digits;
          const unsigned long code = std::stoul(hex, nullptr, 16);
          // Surrogates and numbers past the last code point have no UTF-8 form; zero is refused as
          // a raw NUL byte in the file is.
          if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0)
            refuse(setting + ": \\" + std::string(1, e) + hex + " is no character");
          append_utf8(out, static_cast<char32_t>(code));
          break;
        }
        default:
          refuse(setting + ": unknown escape \\" + printable(std::string(1, e)));
      }
    }
  }



  std::string_view line_;
  const std::string& where_;
  size_t at_ = 0;
};

}  // namespace

std::vector<Setting> parse_settings(std::string_view text, const std::string& source) {
  if (text.size() > kSettingsLimit)
    throw SettingsError(source + ": the settings file is larger than 1 MiB");
  // A byte-order mark before line 1, as key scripts allow one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<Setting> out;
  std::map<std::string, int> first_line;
  int number = 0;
  while (!text.empty()) {
    ++number;
    // Without a newline `end` is npos: substr takes the rest and the text is emptied, which ends
    // the loop. For "a = 1\nb = 2" the first `end` is 5 and six bytes go.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = printable(source) + ":" + std::to_string(number) + ": ";
    if (line.find('\0') != std::string_view::npos) throw SettingsError(where + "a NUL byte");
    // Tabs are allowed, so the copy that is compared has blanks in their place. The reader still
    // gets the line itself, and a tab inside a string is kept.
    std::string plain(line);
    for (char& c : plain)
      if (c == '\t') c = ' ';
    if (printable(plain) != plain) throw SettingsError(where + "not plain UTF-8 text: '" + printable(plain) + "'");
    LineReader reader(line, where);
    if (reader.done()) continue;
    if (reader.peek() == '[')
      reader.refuse("'" + printable(std::string(line)) + "': the settings file has no sections");
    Setting setting;
    setting.line = number;
    setting.name = reader.name();
    reader.skip_blanks();
    // A name cannot hold '=', so this is the first one of the line and the find below lands on it.
    // Later ones belong to the value, as in `out = "a=b"`.
    if (reader.peek() != '=') reader.refuse(setting.name + ": '=' and a value must follow the name");
    // Past the '='.
    LineReader rest(line.substr(line.find('=') + 1), where);
    rest.skip_blanks();
    setting.value = rest.value(setting.name);
    if (!rest.done()) rest.refuse(setting.name + ": more after the value");
    // emplace leaves an earlier entry alone, so `seen` still gives the line of the first setting
    // when this one is a repeat.
    const auto [seen, fresh] = first_line.emplace(setting.name, number);
    if (!fresh)
      reader.refuse(setting.name + ": set again (first on line " + std::to_string(seen->second) + ")");
    out.push_back(std::move(setting));
  }
  return out;
}

// A failed open, fstat or read throws for a file the user named and is otherwise a warning with no
// settings. A file of the wrong type, one too large or a malformed line throws in both cases.
std::vector<Setting> read_settings(const std::string& path, bool named_by_user, std::vector<std::string>& warnings) {
  // Opened without waiting (a FIFO would hang every program) and looked at
  // before a byte is read: a device could be endless.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, as the calls that build the message may change errno.
    const int error = errno;
    if (error == ENOENT && !named_by_user) return {};
    const std::string message = printable(path) + ": " + std::strerror(error);
    if (named_by_user) throw SettingsError(message);
    warnings.push_back(message + "; the settings file is not read");
    return {};
  }
  struct stat info {};
  std::string text;
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw SettingsError(printable(path) + ": not a regular file, so not read as the settings file");
  } else if (static_cast<uint64_t>(info.st_size) > kSettingsLimit) {
    ::close(fd);
    throw SettingsError(printable(path) + ": the settings file is larger than 1 MiB");
  } else {
    // At most one byte past the limit, however the file grows meanwhile.
    text.resize(kSettingsLimit + 1);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      // A signal that interrupts the read is no failure; the same read is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    // Cut back to what was read, or the zero bytes that resize put in would be parsed as text. A
    // file that grew past the limit keeps its one byte too many, and parse_settings refuses it by
    // size.
    text.resize(got);
  }
  ::close(fd);
  if (error != 0) {
    const std::string message = printable(path) + ": " + std::strerror(error);
    if (named_by_user) throw SettingsError(message);
    warnings.push_back(message + "; the settings file is not read");
    return {};
  }
  return parse_settings(text, path);
}

}  // namespace cga
