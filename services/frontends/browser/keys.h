// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's keyboard as the PC's: a KeyboardEvent's `code` (the key's
// place) gives the scan code, its `key` (what the user's layout types) the
// character in code page 437, so every layout types its own characters;
// function, cursor and editing keys and the Ctrl and Alt combinations give
// the PC's codes for them. Pure: no browser here, so it is tested natively.
#pragma once

#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace cga::browser {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;  // the Windows or Command key: the PC has none
};

struct KeyPress {
  enum class Kind {
    none,        // not the PC's: the browser may have it (its default is not prevented)
    key,         // a PC key: `code`
    swallowed,   // the PC has no code for it, but the browser's default is prevented
    paste,       // Ctrl+Shift+V: the browser's paste follows
    fullscreen,  // Alt+Enter, F11
  };
  Kind kind = Kind::none;
  KeyCode code;
  // Whether the page takes the key from the browser (preventDefault).
  bool taken() const { return kind == Kind::key || kind == Kind::swallowed || kind == Kind::fullscreen; }
};

// One keydown (or the browser's repeat of it).
KeyPress key_press(std::string_view code, std::string_view key, Modifiers held);

// The PC/XT scan code of the key at `code` (KeyboardEvent.code), 0 if it has none.
uint8_t scan_code(std::string_view code);

// Pasted or on-screen-keyboard text typed as keys: line ends as Enter, tabs
// as Tab, characters that code page 437 lacks left out.
std::vector<KeyCode> text_keys(std::string_view utf8);

}  // namespace cga::browser
