// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (a script line, a file name, a key name) made safe to
// quote in a message: control bytes shown as \x1b, invalid UTF-8 as U+FFFD,
// so that nothing read can move the cursor, set a title or switch a
// terminal's mode through standard error.
#pragma once

#include <string>
#include <string_view>

namespace cga {

std::string printable(std::string_view text);

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool valid_utf8(std::string_view text);

}  // namespace cga
