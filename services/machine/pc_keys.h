// SPDX-License-Identifier: GPL-2.0-or-later
// The key codes that the PC/XT BIOS stores for the keys of its keyboard: the
// character (0 for keys without one) and the scan code. Every source of keys
// (the window, the terminal, key scripts) turns its keys into these.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/keyboard.h"

namespace cga::pc_keys {

inline constexpr KeyCode enter{13, 0x1C};
inline constexpr KeyCode ctrl_enter{10, 0x1C};
inline constexpr KeyCode escape{27, 0x01};
inline constexpr KeyCode tab{9, 0x0F};
inline constexpr KeyCode shift_tab{0, 0x0F};
inline constexpr KeyCode backspace{8, 0x0E};
inline constexpr KeyCode ctrl_backspace{0x7F, 0x0E};
inline constexpr KeyCode space{32, 0x39};

// The key a character is typed with: its code and the scan code of its key
// on the US keyboard; characters beyond ASCII come from Alt and the keypad,
// with no scan code.
KeyCode for_character(uint8_t character);

// F1 to F10, alone or with one of Shift, Ctrl or Alt (the BIOS looks at Alt
// first, then Ctrl, then Shift).
enum class Held { none, shift, ctrl, alt };
KeyCode function_key(int number, Held held);

// The cursor and editing keys; with Ctrl, nothing where the PC/XT has no
// code (Up, Down, Ins and Del have one only on the later keyboards).
enum class Editing { home, up, page_up, left, right, end, down, page_down, insert, del };
std::optional<KeyCode> editing(Editing key, bool ctrl);

// Ctrl and Alt with the letters (either case), Alt with the digit row.
KeyCode ctrl_letter(char letter);
KeyCode alt_letter(char letter);
KeyCode alt_digit(int digit);
// Ctrl with [ \ ] 6 - and 2 (the NUL key); Alt with - and =; nothing for
// other keys.
std::optional<KeyCode> ctrl_symbol(char key);
std::optional<KeyCode> alt_symbol(char key);

}  // namespace cga::pc_keys
