// SPDX-License-Identifier: GPL-2.0-or-later
// Text typed as the PC's keys, for whatever a front-end is given as text
// rather than as key presses (the clipboard, a page's paste, an on-screen
// keyboard): each character as the key that types it on the US keyboard.
#pragma once

#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace cga {

// Line ends (CR, LF, CR LF) as one Enter each, tabs as Tab, characters that
// code page 437 lacks and other control codes left out.
std::vector<KeyCode> typed_keys(std::string_view utf8);

}  // namespace cga
