// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/typed_text.h"

#include "display/cp437.h"
#include "machine/pc_keys.h"

namespace cga {

std::vector<KeyCode> typed_keys(std::string_view utf8) {
  std::vector<KeyCode> out;
  const std::vector<char32_t> text = decode_utf8(utf8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == U'\r' || cp == U'\n') {
      out.push_back(pc_keys::enter);
      if (cp == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;  // one Enter for CR LF
    } else if (cp == U'\t') {
      out.push_back(pc_keys::tab);
    } else if (cp >= 32 && cp != 127) {  // control codes come from their keys
      if (const auto code = unicode_to_cp437(cp)) out.push_back(pc_keys::for_character(*code));
    }
  }
  return out;
}

}  // namespace cga
