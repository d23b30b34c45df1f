// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's keys as the PC's: characters to code page 437 with their
// key's scan code, function and cursor keys to the two-byte codes (character
// 0, then the code), Ctrl and Alt combinations as the PC/XT BIOS gives them.
#pragma once

#include <termkey.h>

#include "machine/keyboard.h"

namespace cga::terminal {

struct KeyAction {
  enum class Kind {
    none,        // a key the PC keyboard has no code for
    key,         // deliver `key`
    stop,        // Ctrl+C: end the program, as Ctrl+Break would
    screenshot,  // F12: the frame as a PNG in the --out folder
  };
  Kind kind = Kind::none;
  KeyCode key;
  // Pasted, or one of a burst read at once: typed into the machine at the
  // pace of a paste, behind any paste still being typed.
  bool pasted = false;
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

KeyAction translate_key(const TermKeyKey& key);

}  // namespace cga::terminal
