// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/keys.h"

#include <cstring>

#include "display/cp437.h"
#include "machine/pc_keys.h"

namespace cga::terminal {

namespace {

using pc_keys::Editing;

KeyAction deliver(KeyCode key) { return {KeyAction::Kind::key, key}; }
KeyAction deliver(const std::optional<KeyCode>& key) { return key ? deliver(*key) : KeyAction{}; }

KeyAction with_ctrl(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
  if (cp == U'c') return {KeyAction::Kind::stop, {}};
  if (cp >= U'a' && cp <= U'z') return deliver(pc_keys::ctrl_letter(static_cast<char>(cp)));
  switch (cp) {
    // Terminals send the same byte for Ctrl+^ as for Ctrl+6, for Ctrl+_ as
    // for Ctrl+-, and NUL for Ctrl+@, Ctrl+2 and Ctrl+Space: the PC's Ctrl+2.
    case U'^': cp = U'6'; break;
    case U'_': cp = U'-'; break;
    case U'@': case U' ': cp = U'2'; break;
    default: break;
  }
  if (cp == U'[' || cp >= 0x80) return {};  // Ctrl+[ is Esc, which arrives as its own key
  return deliver(pc_keys::ctrl_symbol(static_cast<char>(cp)));
}

KeyAction with_alt(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
  if (cp >= U'a' && cp <= U'z') return deliver(pc_keys::alt_letter(static_cast<char>(cp)));
  if (cp >= U'0' && cp <= U'9') return deliver(pc_keys::alt_digit(static_cast<int>(cp - U'0')));
  if (cp >= 0x80) return {};
  return deliver(pc_keys::alt_symbol(static_cast<char>(cp)));
}

KeyAction character(char32_t cp) {
  const std::optional<uint8_t> code = unicode_to_cp437(cp);
  if (!code || *code == 0) return {};
  return deliver(pc_keys::for_character(*code));
}

// The cursor keys, and the digit that Shift gives on the keypad.
struct CursorKey {
  TermKeySym sym;
  Editing key;
  char shifted;
};
constexpr CursorKey kCursorKeys[] = {
    {TERMKEY_SYM_HOME, Editing::home, '7'},    {TERMKEY_SYM_UP, Editing::up, '8'},
    {TERMKEY_SYM_PAGEUP, Editing::page_up, '9'}, {TERMKEY_SYM_LEFT, Editing::left, '4'},
    {TERMKEY_SYM_RIGHT, Editing::right, '6'},  {TERMKEY_SYM_END, Editing::end, '1'},
    {TERMKEY_SYM_DOWN, Editing::down, '2'},    {TERMKEY_SYM_PAGEDOWN, Editing::page_down, '3'},
    {TERMKEY_SYM_INSERT, Editing::insert, '0'}, {TERMKEY_SYM_DELETE, Editing::del, '.'},
};

KeyAction symbol(TermKeySym sym, int mods) {
  const bool ctrl = mods & TERMKEY_KEYMOD_CTRL;
  const bool shift = mods & TERMKEY_KEYMOD_SHIFT;
  switch (sym) {
    // Most terminals send DEL for the Backspace key.
    case TERMKEY_SYM_BACKSPACE: case TERMKEY_SYM_DEL: return deliver(ctrl ? pc_keys::ctrl_backspace : pc_keys::backspace);
    case TERMKEY_SYM_TAB: return deliver(shift ? pc_keys::shift_tab : pc_keys::tab);
    case TERMKEY_SYM_ENTER: case TERMKEY_SYM_KPENTER: return deliver(ctrl ? pc_keys::ctrl_enter : pc_keys::enter);
    case TERMKEY_SYM_ESCAPE: return deliver(pc_keys::escape);
    case TERMKEY_SYM_SPACE: return ctrl ? with_ctrl(U' ') : deliver(pc_keys::space);
    default: break;
  }
  for (const CursorKey& k : kCursorKeys) {
    if (k.sym != sym) continue;
    if (ctrl) return deliver(pc_keys::editing(k.key, true));
    if (shift) return deliver(KeyCode{static_cast<uint8_t>(k.shifted), pc_keys::editing(k.key, false)->scan});
    return deliver(pc_keys::editing(k.key, false));
  }
  return {};
}

KeyAction function(int number, int mods) {
  // Terminals described by the xterm terminfo report modified function keys
  // as F13 and up: Shift as F13-F24, Ctrl as F25-F36, Alt as F49-F60.
  if (number >= 13 && number <= 24) {
    number -= 12;
    mods |= TERMKEY_KEYMOD_SHIFT;
  } else if (number >= 25 && number <= 36) {
    number -= 24;
    mods |= TERMKEY_KEYMOD_CTRL;
  } else if (number >= 49 && number <= 60) {
    number -= 48;
    mods |= TERMKEY_KEYMOD_ALT;
  }
  if (number == 12 && mods == 0) return {KeyAction::Kind::screenshot, {}};
  // F11 and F12 exist only on the enhanced keyboards; the PC/XT has F1-F10.
  if (number < 1 || number > 10) return {};
  using pc_keys::Held;
  const Held held = (mods & TERMKEY_KEYMOD_ALT) ? Held::alt : (mods & TERMKEY_KEYMOD_CTRL) ? Held::ctrl
                    : (mods & TERMKEY_KEYMOD_SHIFT)                                        ? Held::shift
                                                                                            : Held::none;
  return deliver(pc_keys::function_key(number, held));
}

}  // namespace

KeyAction translate_key(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
      const auto cp = static_cast<char32_t>(key.code.codepoint);
      const bool ctrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
      const bool alt = key.modifiers & TERMKEY_KEYMOD_ALT;
      if (ctrl && alt) return {};
      if (ctrl) return with_ctrl(cp);
      if (alt) return with_alt(cp);
      return character(cp);
    }
    case TERMKEY_TYPE_KEYSYM: {
      // libtermkey has been seen to hand back a key whose symbol it never
      // set, on malformed input: only a symbol it knows is read as one.
      int sym = 0;
      std::memcpy(&sym, &key.code.sym, sizeof sym);
      if (sym < 0 || sym >= TERMKEY_N_SYMS) return {};
      return symbol(static_cast<TermKeySym>(sym), key.modifiers);
    }
    case TERMKEY_TYPE_FUNCTION: return function(key.code.number, key.modifiers);
    default: return {};
  }
}

}  // namespace cga::terminal
