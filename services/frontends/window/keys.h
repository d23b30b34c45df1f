// The desktop's keyboard as the PC's: SDL's key presses and text input
// turned into the two-byte codes that the BIOS stores (facts sheet §7).
//
// Characters come from SDL's text input, so they are what the user's layout
// types (é, ü, £, AltGr combinations, dead keys); the key press itself gives
// the keys without a character and the Ctrl and Alt combinations, whose text
// (if the desktop sends any) is then not typed a second time.
#pragma once

#include <SDL.h>

#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace cga::window {

struct KeyPress {
  enum class Kind {
    none,        // nothing of its own; its character, if any, arrives as text
    key,         // a PC key: `code`
    paste,       // Ctrl+Shift+V: type the clipboard
    fullscreen,  // Alt+Enter, F11
    screenshot,  // F12
  };
  Kind kind = Kind::none;
  KeyCode code;
  // Whether the text input that follows this press (if any) is to be typed.
  // False for everything handled here and for any Ctrl or Alt combination.
  bool text_follows = false;
};

// One key press (or the desktop's repeat of it) with the modifiers held.
KeyPress key_press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod);

// Text input: a key for each character that code page 437 has, with the
// scan code of its key on the PC's keyboard; other characters are left out.
std::vector<KeyCode> text_keys(std::string_view utf8);

// The clipboard typed as keys: line ends as Enter, tabs as Tab.
std::vector<KeyCode> paste_keys(std::string_view utf8);

}  // namespace cga::window
