// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/keys.h"

#include <cctype>
#include <optional>

#include "display/cp437.h"
#include "display/typed_text.h"
#include "machine/pc_keys.h"

namespace cga::window {

namespace {

using pc_keys::Editing;

KeyPress host_key(HostAction what) { return {KeyPress::Kind::host, {}, what, false}; }
KeyPress nothing() { return {}; }  // swallows its text too
KeyPress pc_key(KeyCode code) { return {KeyPress::Kind::key, code, HostAction::help, false}; }
// A key the PC/XT may have no code for: nothing then.
KeyPress pc_key(const std::optional<KeyCode>& code) { return code ? pc_key(*code) : nothing(); }

// The letter of a key: by the layout where it types a Latin letter; by the
// key's place only where the layout types something beyond ASCII there (a
// Cyrillic or Greek layout still has Ctrl+C where C is). A key that types
// ASCII other than a letter has none: on AZERTY the key where a US keyboard
// has M types a comma, and Ctrl+Shift+, is no Ctrl+Shift+M.
std::optional<char> letter_of(SDL_Keycode sym, SDL_Scancode scancode) {
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>('a' + (sym - SDLK_a));
  const bool beyond_ascii = sym >= 0x80 && (sym & SDLK_SCANCODE_MASK) == 0;
  if (beyond_ascii && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  return std::nullopt;
}

// The digit row by place: Alt+digits need no Shift on layouts (AZERTY) that
// put the digits on the shifted level.
std::optional<int> digit_of(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return 1 + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return 0;
  return std::nullopt;
}

// The cursor and editing keys, by the desktop's key.
std::optional<Editing> editing_key(SDL_Keycode sym, SDL_Scancode scancode, bool numlock) {
  switch (sym) {
    case SDLK_HOME: return Editing::home;
    case SDLK_UP: return Editing::up;
    case SDLK_PAGEUP: return Editing::page_up;
    case SDLK_LEFT: return Editing::left;
    case SDLK_RIGHT: return Editing::right;
    case SDLK_END: return Editing::end;
    case SDLK_DOWN: return Editing::down;
    case SDLK_PAGEDOWN: return Editing::page_down;
    case SDLK_INSERT: return Editing::insert;
    case SDLK_DELETE: return Editing::del;
    default: break;
  }
  // The keypad is the PC's cursor pad while NumLock is off; with it on, its
  // digits arrive as text.
  if (numlock) return std::nullopt;
  switch (scancode) {
    case SDL_SCANCODE_KP_7: return Editing::home;
    case SDL_SCANCODE_KP_8: return Editing::up;
    case SDL_SCANCODE_KP_9: return Editing::page_up;
    case SDL_SCANCODE_KP_4: return Editing::left;
    case SDL_SCANCODE_KP_6: return Editing::right;
    case SDL_SCANCODE_KP_1: return Editing::end;
    case SDL_SCANCODE_KP_2: return Editing::down;
    case SDL_SCANCODE_KP_3: return Editing::page_down;
    case SDL_SCANCODE_KP_0: return Editing::insert;
    case SDL_SCANCODE_KP_PERIOD: return Editing::del;
    default: return std::nullopt;
  }
}

KeyPress ctrl_combination(SDL_Keycode sym, SDL_Scancode scancode) {
  if (const auto letter = letter_of(sym, scancode)) return pc_key(pc_keys::ctrl_letter(*letter));
  if (sym == SDLK_SPACE) return pc_key(pc_keys::space);
  if (sym < 0x80) return pc_key(pc_keys::ctrl_symbol(static_cast<char>(sym)));
  return nothing();
}

KeyPress alt_combination(SDL_Keycode sym, SDL_Scancode scancode) {
  if (const auto letter = letter_of(sym, scancode)) return pc_key(pc_keys::alt_letter(*letter));
  if (const auto digit = digit_of(scancode)) return pc_key(pc_keys::alt_digit(*digit));
  if (scancode == SDL_SCANCODE_MINUS) return pc_key(pc_keys::alt_symbol('-'));
  if (scancode == SDL_SCANCODE_EQUALS) return pc_key(pc_keys::alt_symbol('='));
  if (sym == SDLK_SPACE) return pc_key(pc_keys::space);
  return nothing();
}

std::optional<KeyCode> character_key(char32_t cp, std::optional<uint8_t> scan = std::nullopt) {
  if (cp < 32 || cp == 127) return std::nullopt;  // control codes come from their keys
  const auto code = unicode_to_cp437(cp);
  if (!code) return std::nullopt;
  if (scan) return KeyCode{*code, *scan};
  return pc_keys::for_character(*code);
}

std::optional<HostAction> host_action(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  const std::string name = host_key_name(sym, scancode, mod);
  for (const HostKey& k : host_keys())
    if (k.key == name) return k.action;
  return std::nullopt;
}

}  // namespace

std::string host_key_name(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  std::string name;
  if ((mod & KMOD_CTRL) != 0) name += "Ctrl+";
  if ((mod & KMOD_ALT) != 0) name += "Alt+";
  if ((mod & KMOD_SHIFT) != 0) name += "Shift+";
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return name + "F" + std::to_string(sym - SDLK_F1 + 1);
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return name + "Enter";
  if (sym == SDLK_PAUSE) return name + "Pause";
  if (const auto letter = letter_of(sym, scancode))
    return name + static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
  const char* key = SDL_GetKeyName(sym);
  return name + (key != nullptr ? key : "");
}

std::optional<uint8_t> pc_scan(SDL_Scancode scancode) {
  // The PC/XT's main block, row by row as a US keyboard has it.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return 0x02 + (scancode - SDL_SCANCODE_1);
  switch (scancode) {
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_Q: return 0x10;
    case SDL_SCANCODE_W: return 0x11;
    case SDL_SCANCODE_E: return 0x12;
    case SDL_SCANCODE_R: return 0x13;
    case SDL_SCANCODE_T: return 0x14;
    case SDL_SCANCODE_Y: return 0x15;
    case SDL_SCANCODE_U: return 0x16;
    case SDL_SCANCODE_I: return 0x17;
    case SDL_SCANCODE_O: return 0x18;
    case SDL_SCANCODE_P: return 0x19;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_A: return 0x1E;
    case SDL_SCANCODE_S: return 0x1F;
    case SDL_SCANCODE_D: return 0x20;
    case SDL_SCANCODE_F: return 0x21;
    case SDL_SCANCODE_G: return 0x22;
    case SDL_SCANCODE_H: return 0x23;
    case SDL_SCANCODE_J: return 0x24;
    case SDL_SCANCODE_K: return 0x25;
    case SDL_SCANCODE_L: return 0x26;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;  // the ISO keyboard's key in the same place
    case SDL_SCANCODE_Z: return 0x2C;
    case SDL_SCANCODE_X: return 0x2D;
    case SDL_SCANCODE_C: return 0x2E;
    case SDL_SCANCODE_V: return 0x2F;
    case SDL_SCANCODE_B: return 0x30;
    case SDL_SCANCODE_N: return 0x31;
    case SDL_SCANCODE_M: return 0x32;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_SPACE: return 0x39;
    // The ISO keyboard's extra key beside left Shift (< > | on German ones)
    // came with the 102-key keyboard, which gave it 56.
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    default: return std::nullopt;
  }
}

bool is_altgr_text(std::string_view utf8, SDL_Keycode sym) {
  const std::vector<char32_t> text = decode_utf8(utf8);
  if (text.size() != 1) return !text.empty();
  const char32_t cp = text.front();
  // Right Alt as Alt lets the key type its own character, Shift's included.
  if (cp == static_cast<char32_t>(sym)) return false;
  if (sym >= 'a' && sym <= 'z' && cp == static_cast<char32_t>(sym - 'a' + 'A')) return false;
  return true;
}

KeyPress key_press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, bool right_alt_is_altgr) {
  // Where the layout's right Alt is AltGr it is never Alt, for any key: a
  // key with nothing on AltGr's level is the key alone (AltGr+F1 is F1),
  // and no host key is Alt with it (AltGr+Enter is Enter).
  if (right_alt_is_altgr && (mod & KMOD_RALT) != 0) mod = static_cast<Uint16>((mod & ~KMOD_RALT) | KMOD_MODE);
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  // AltGr (SDL's MODE) types characters; only a plain Alt is the PC's Alt.
  const bool alt = (mod & KMOD_ALT) != 0 && (mod & KMOD_MODE) == 0;
  const bool numlock = (mod & KMOD_NUM) != 0;

  // The window's own keys, none of which a program reads.
  if (const auto host = host_action(sym, scancode, mod)) return host_key(*host);
  if (sym == SDLK_F11 || sym == SDLK_F12) return nothing();
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    if (alt) return nothing();
    return pc_key(ctrl ? pc_keys::ctrl_enter : pc_keys::enter);
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    using pc_keys::Held;
    const Held held = alt ? Held::alt : ctrl ? Held::ctrl : shift ? Held::shift : Held::none;
    return pc_key(pc_keys::function_key(static_cast<int>(sym - SDLK_F1) + 1, held));
  }
  if (sym == SDLK_ESCAPE) return pc_key(pc_keys::escape);
  if (sym == SDLK_TAB) {
    if (alt || ctrl) return nothing();
    return pc_key(shift ? pc_keys::shift_tab : pc_keys::tab);
  }
  if (sym == SDLK_BACKSPACE) {
    if (alt) return nothing();
    return pc_key(ctrl ? pc_keys::ctrl_backspace : pc_keys::backspace);
  }
  if (const auto edit = editing_key(sym, scancode, numlock)) {
    // Alt with a cursor key exists only on the later enhanced keyboards.
    if (alt) return nothing();
    return pc_key(pc_keys::editing(*edit, ctrl));
  }
  if (alt) {
    KeyPress press = alt_combination(sym, scancode);
    // Right Alt alone may be AltGr (X11 says the same for both): the text
    // that follows decides.
    if ((mod & KMOD_RALT) != 0 && (mod & KMOD_LALT) == 0 && !ctrl) {
      press.altgr_or_alt = true;
      press.text_follows = true;
    }
    return press;
  }
  if (ctrl) return ctrl_combination(sym, scancode);
  return {KeyPress::Kind::none, {}, HostAction::help, true};
}

std::vector<KeyCode> text_keys(std::string_view utf8, std::optional<uint8_t> scan) {
  std::vector<KeyCode> out;
  for (char32_t cp : decode_utf8(utf8))
    if (const auto key = character_key(cp, scan)) out.push_back(*key);
  return out;
}

std::vector<KeyCode> paste_keys(std::string_view utf8) { return typed_keys(utf8); }

}  // namespace cga::window
