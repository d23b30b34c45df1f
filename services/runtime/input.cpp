// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard input: single keys and typed lines.
#include <algorithm>

#include "runtime/runtime.h"

namespace cga {

namespace {
// While a line is being typed the machine idles in steps of this much time.
constexpr uint64_t kKeyWaitUs = 5000;
constexpr size_t kMaxLine = 255;
}  // namespace

std::string Runtime::take_key() {
  const auto key = machine_.keyboard().take();
  if (!key) return {};
  if (key->character != 0) return std::string(1, static_cast<char>(key->character));
  // A key without a character: 0 and its scan code.
  return std::string{'\0', static_cast<char>(key->scan)};
}

std::string Runtime::read_line() {
  std::string line;
  for (;;) {
    const auto key = machine_.keyboard().take();
    if (!key) {
      machine_.advance(kKeyWaitUs);
      continue;
    }
    const uint8_t c = key->character;
    if (c == 13) {
      line_end();
      return line;
    }
    if (c == 8) {
      if (line.empty()) continue;
      line.pop_back();
      // Step back over the last echoed character, across a row wrap too.
      if (text_.column > 1) {
        text_.column = std::min(text_.column, text_.columns + 1) - 1;
      } else if (text_.row > text_.top) {
        --text_.row;
        text_.column = text_.columns;
      }
      put_cell(text_.row, text_.column, ' ');
      sync_cursor();
      continue;
    }
    // Keys without a character and other control codes are not part of a line.
    if (c < 32 || line.size() >= kMaxLine) continue;
    line += static_cast<char>(c);
    put_glyph(c);
    sync_cursor();
  }
}

}  // namespace cga
