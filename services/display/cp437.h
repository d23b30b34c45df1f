// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437 as Unicode: the glyphs the adapter draws for every byte,
// control codes included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cga {

extern const std::array<char16_t, 256> kCp437;

// What byte `code` shows, as one character; 00 and FF draw blank and are a
// plain blank here (no NUL, no no-break space that terminals draw oddly).
char32_t screen_glyph(uint8_t code);
// The UTF-8 form of what byte `code` shows.
std::string cp437_to_utf8(uint8_t code);
std::string cp437_to_utf8(std::string_view bytes);
// The byte that shows `codepoint`, if code page 437 has it. Plain ASCII
// characters map to themselves, not to the control-code glyphs.
std::optional<uint8_t> unicode_to_cp437(char32_t codepoint);
// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t codepoint);
// Writes the UTF-8 form of one code point (one to four bytes) at `out` and
// returns the end of what it wrote: for texts made of many, in room made
// once.
inline char* put_utf8(char* out, char32_t cp) {
  const auto byte = [](char32_t b) { return static_cast<char>(b); };
  if (cp < 0x80) {
    *out++ = byte(cp);
  } else if (cp < 0x800) {
    *out++ = byte(0xC0 | (cp >> 6));
    *out++ = byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = byte(0xE0 | (cp >> 12));
    *out++ = byte(0x80 | ((cp >> 6) & 0x3F));
    *out++ = byte(0x80 | (cp & 0x3F));
  } else {
    *out++ = byte(0xF0 | (cp >> 18));
    *out++ = byte(0x80 | ((cp >> 12) & 0x3F));
    *out++ = byte(0x80 | ((cp >> 6) & 0x3F));
    *out++ = byte(0x80 | (cp & 0x3F));
  }
  return out;
}
// The code points of UTF-8 text; each malformed byte is a U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);
// UTF-8 text to bytes of code page 437; nullopt if a character has none.
std::optional<std::string> utf8_to_cp437(std::string_view text);
}  // namespace cga
