// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file's reader over any bytes: it refuses with one line
// naming the file and a line, or gives settings in line order, each name
// once and well formed; and what it gives, written out again, reads back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "runner/settings.h"

namespace {

// A value as a basic string that the reader takes back unchanged: the
// control characters escaped, C0, DEL and C1 (U+0080 to U+009F, which an
// escape can give but a line may not hold raw).
std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const auto byte = static_cast<unsigned char>(c);
    const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte == 0xC2 ? next : byte);
      out += escape;
      if (byte == 0xC2) ++i;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<cga::Setting> settings;
  try {
    settings = cga::parse_settings(text, "fuzz");
  } catch (const cga::SettingsError& e) {
    const std::string message = e.what();
    if (message.rfind("fuzz:", 0) != 0 || message.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  std::set<std::string> names;
  int line = 0;
  std::string again;
  for (const cga::Setting& s : settings) {
    if (s.line <= line) std::abort();  // one a line, in order
    line = s.line;
    if (s.name.empty() || s.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
                              std::string::npos)
      std::abort();
    if (!names.insert(s.name).second) std::abort();  // each name once
    if (s.value.find('\0') != std::string::npos) std::abort();  // \u0000 is refused
    again += s.name + " = " + quoted(s.value) + "\n";
  }
  // What was read, written out again, reads back the same.
  try {
    const std::vector<cga::Setting> back = cga::parse_settings(again, "again");
    if (back.size() != settings.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
      if (back[i].name != settings[i].name || back[i].value != settings[i].value) std::abort();
  } catch (const cga::SettingsError&) {
    std::abort();
  }
  return 0;
}
