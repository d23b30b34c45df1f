// SPDX-License-Identifier: GPL-2.0-or-later
#include <unordered_map>

#include "display/cp437.h"

namespace cga {

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  // Both arguments are char pointers, so this appends the range from bytes up to the end that
  // put_utf8 returns; no terminating NUL is needed.
  out.append(bytes, put_utf8(bytes, cp));
}

char32_t screen_glyph(uint8_t code) { return code == 0x00 || code == 0xFF ? U' ' : kCp437[code]; }

std::string cp437_to_utf8(uint8_t code) {
  std::string out;
  // 00 draws blank; keep text free of NUL bytes.
  append_utf8(out, code == 0 ? U' ' : kCp437[code]);
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += cp437_to_utf8(static_cast<uint8_t>(c));
  return out;
}

std::optional<uint8_t> unicode_to_cp437(char32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  static const std::unordered_map<char32_t, uint8_t> reverse = [] {
    std::unordered_map<char32_t, uint8_t> out;
    // Counting down lets the lowest code win if a glyph stands in the table twice. Entries below
    // 0x80 are left out because the early return has already answered for them.
    for (int code = 255; code >= 1; --code)
      if (kCp437[code] >= 0x80) out[kCp437[code]] = static_cast<uint8_t>(code);
    out[U'\u00DF'] = 0xE1;  // E1 serves as both sharp s and beta
    out[U'\u03B2'] = 0xE1;
    out[U'\u00B5'] = 0xE6;
    out[U'\u03BC'] = 0xE6;
    return out;
  }();
  const auto it = reverse.find(cp);
  if (it == reverse.end()) return std::nullopt;
  return it->second;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte. For E2 82 AC the length is 3, the mask 0x0F keeps 2, and
    // the two following bytes bring cp to 0x82 and then 0x20AC.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t cp = length <= 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    out.push_back(valid ? cp : U'\uFFFD');
    // After a failure only the lead byte is skipped, so a valid character right behind a broken
    // sequence is still decoded.
    i += valid ? length : 1;
  }
  return out;
}

std::optional<std::string> utf8_to_cp437(std::string_view text) {
  std::string out;
  for (char32_t cp : decode_utf8(text)) {
    const auto code = unicode_to_cp437(cp);
    // One character without a code discards the whole result, and malformed input ends here too,
    // through its U+FFFD.
    if (!code) return std::nullopt;
    out += static_cast<char>(*code);
  }
  return out;
}

}  // namespace cga
