// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's keyboard as the PC's: SDL's key presses and text input
// turned into the two-byte codes that the BIOS stores (facts sheet §7).
//
// Characters come from SDL's text input, so they are what the user's layout
// types (é, ü, £, AltGr combinations, dead keys); the key press itself gives
// the keys without a character and the Ctrl and Alt combinations, whose text
// (if the desktop sends any) is then not typed a second time.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"
#include "runner/host_keys.h"

namespace cga::window {

struct KeyPress {
  enum class Kind {
    none,  // nothing of its own; its character, if any, arrives as text
    key,   // a PC key: `code`
    host,  // one of the host keys (runner/host_keys.h): `host`
  };
  Kind kind = Kind::none;
  KeyCode code;
  HostAction host = HostAction::help;
  // Whether the text input that follows this press (if any) is to be typed.
  // False for everything handled here and for any Ctrl or Alt combination.
  bool text_follows = false;
  // Right Alt alone: Alt on some layouts, AltGr on others, and SDL on X11
  // reports both as right Alt. The text that comes with the press decides
  // (`is_altgr_text`): the layout's own character is typed, else `code` (if
  // `kind` is key) is the Alt combination.
  bool altgr_or_alt = false;
};

// The host key's name of a press: "Ctrl+Shift+V", "F12", "Alt+Enter".
std::string host_key_name(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod);

// One key press (or the desktop's repeat of it) with the modifiers held.
// `right_alt_is_altgr`: the layout's right Alt is AltGr (keyboard_layout.h);
// where it cannot be told, right Alt alone is decided by the text after it.
KeyPress key_press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, bool right_alt_is_altgr = false);

// Text input: a key for each character that code page 437 has; other
// characters are left out. The scan code is `scan` (that of the key typed,
// `pc_scan`) where known, else that of the character's key on the US keyboard
// (0 beyond ASCII): text from an input method comes with no key of its own.
std::vector<KeyCode> text_keys(std::string_view utf8, std::optional<uint8_t> scan = std::nullopt);

// The PC/XT scan code of the key in the same place as SDL's (positional)
// scan code on a US keyboard; nullopt for keys the PC has not.
std::optional<uint8_t> pc_scan(SDL_Scancode scancode);

// Whether the text that came with a right-Alt press of key `sym` is AltGr's
// character, not just the key's own (which is what right Alt as Alt gives).
bool is_altgr_text(std::string_view utf8, SDL_Keycode sym);

// The clipboard typed as keys: line ends as Enter, tabs as Tab.
std::vector<KeyCode> paste_keys(std::string_view utf8);

}  // namespace cga::window
