// SPDX-License-Identifier: GPL-2.0-or-later
// Text services over byte strings of code page 437, at most 255 characters.
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace cga {

namespace {
// Builds and measures strings from the arguments alone; the runtime supplies only the clock and
// the error reports. Each service charges its time first, and counts, starts and codes are rounded
// and range checked before they index anything. The length limit is enforced where two texts are
// joined.
constexpr size_t kMaxText = 255;

}  // namespace

std::string char_of(float code) {
  Runtime::enter();
  // Code 0 is valid and gives a text of length 1 holding a zero byte, not an empty one.
  return std::string(1, static_cast<char>(whole_argument("char_of", "code", code, 0, 255)));
}

float code_of(const std::string& text) {
  Runtime::enter();
  if (text.empty()) throw ServiceError("code_of", "the text is empty");
  // Through uint8_t, so that byte 0xE1 gives 225 even where char is signed.
  return static_cast<float>(static_cast<uint8_t>(text[0]));
}

float length_of(const std::string& text) {
  Runtime::enter();
  return static_cast<float>(text.size());
}

std::string concat(const std::string& a, const std::string& b) {
  Runtime::enter();
  if (a.size() + b.size() > kMaxText)
    throw ServiceError("concat", "the result would be " + std::to_string(a.size() + b.size()) + " characters, more than 255");
  return a + b;
}

std::string left_text(const std::string& text, float count) {
  Runtime::enter();
  const int n = whole_argument("left_text", "count", count, 0, 255);
  return text.substr(0, static_cast<size_t>(n));
}

std::string mid_text(const std::string& text, float start, Arg count) {
  Runtime::enter();
  const int s = whole_argument("mid_text", "start", start, 1, 255);
  const int n = count ? whole_argument("mid_text", "count", *count, 0, 255) : 255;
  // substr throws when its start lies beyond the end, so such a start gives an empty text instead.
  if (static_cast<size_t>(s) > text.size()) return {};
  return text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n));
}

std::string right_text(const std::string& text, float count) {
  Runtime::enter();
  const auto n = static_cast<size_t>(whole_argument("right_text", "count", count, 0, 255));
  // The comparison comes first because size() - n is unsigned and would wrap round for a count
  // longer than the text.
  return n >= text.size() ? text : text.substr(text.size() - n);
}

}  // namespace cga
