#include "frontends/terminal/keys.h"

#include "display/cp437.h"
#include "runner/script.h"

namespace cga::terminal {

namespace {

KeyAction deliver(uint8_t character, uint8_t scan) { return {KeyAction::Kind::key, KeyCode{character, scan}}; }

uint8_t scan_of(char32_t ascii) { return key_for_character(static_cast<uint8_t>(ascii)).scan; }

KeyAction with_ctrl(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
  if (cp == U'c') return {KeyAction::Kind::stop, {}};
  if (cp >= U'a' && cp <= U'z') return deliver(static_cast<uint8_t>(cp - U'a' + 1), scan_of(cp));
  switch (cp) {
    case U'\\': return deliver(0x1C, 0x2B);
    case U']': return deliver(0x1D, 0x1B);
    case U'^': case U'6': return deliver(0x1E, 0x07);
    case U'_': case U'-': return deliver(0x1F, 0x0C);
    // A terminal sends NUL for Ctrl+@, Ctrl+2 and Ctrl+Space; the PC's
    // Ctrl+2 is the two-byte code 03.
    case U'@': case U'2': case U' ': return deliver(0, 0x03);
    default: return {};
  }
}

KeyAction with_alt(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
  if (cp >= U'a' && cp <= U'z') return deliver(0, scan_of(cp));
  if (cp == U'0') return deliver(0, 0x81);
  if (cp >= U'1' && cp <= U'9') return deliver(0, static_cast<uint8_t>(0x78 + (cp - U'1')));
  if (cp == U'-') return deliver(0, 0x82);
  if (cp == U'=') return deliver(0, 0x83);
  return {};
}

KeyAction character(char32_t cp) {
  const std::optional<uint8_t> code = unicode_to_cp437(cp);
  if (!code || *code == 0) return {};
  return {KeyAction::Kind::key, key_for_character(*code)};
}

// Cursor keys: their code, their code with Ctrl (0 where the PC/XT has
// none), and the digit that Shift gives on the keypad.
struct CursorKey {
  TermKeySym sym;
  uint8_t code;
  uint8_t ctrl;
  char shifted;
};
constexpr CursorKey kCursorKeys[] = {
    {TERMKEY_SYM_HOME, 0x47, 0x77, '7'},   {TERMKEY_SYM_UP, 0x48, 0, '8'},        {TERMKEY_SYM_PAGEUP, 0x49, 0x84, '9'},
    {TERMKEY_SYM_LEFT, 0x4B, 0x73, '4'},   {TERMKEY_SYM_RIGHT, 0x4D, 0x74, '6'},  {TERMKEY_SYM_END, 0x4F, 0x75, '1'},
    {TERMKEY_SYM_DOWN, 0x50, 0, '2'},      {TERMKEY_SYM_PAGEDOWN, 0x51, 0x76, '3'}, {TERMKEY_SYM_INSERT, 0x52, 0, '0'},
    {TERMKEY_SYM_DELETE, 0x53, 0, '.'},
};

KeyAction symbol(TermKeySym sym, int mods) {
  const bool ctrl = mods & TERMKEY_KEYMOD_CTRL;
  const bool shift = mods & TERMKEY_KEYMOD_SHIFT;
  switch (sym) {
    // Most terminals send DEL for the Backspace key.
    case TERMKEY_SYM_BACKSPACE: case TERMKEY_SYM_DEL: return deliver(ctrl ? 0x7F : 0x08, 0x0E);
    case TERMKEY_SYM_TAB: return shift ? deliver(0, 0x0F) : deliver(0x09, 0x0F);
    case TERMKEY_SYM_ENTER: case TERMKEY_SYM_KPENTER: return deliver(ctrl ? 0x0A : 0x0D, 0x1C);
    case TERMKEY_SYM_ESCAPE: return deliver(0x1B, 0x01);
    case TERMKEY_SYM_SPACE: return ctrl ? with_ctrl(U' ') : deliver(0x20, 0x39);
    default: break;
  }
  for (const CursorKey& k : kCursorKeys) {
    if (k.sym != sym) continue;
    if (ctrl) return k.ctrl != 0 ? deliver(0, k.ctrl) : KeyAction{};
    if (shift) return deliver(static_cast<uint8_t>(k.shifted), k.code);
    return deliver(0, k.code);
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
  const auto n = static_cast<uint8_t>(number - 1);
  if (mods & TERMKEY_KEYMOD_ALT) return deliver(0, static_cast<uint8_t>(0x68 + n));
  if (mods & TERMKEY_KEYMOD_CTRL) return deliver(0, static_cast<uint8_t>(0x5E + n));
  if (mods & TERMKEY_KEYMOD_SHIFT) return deliver(0, static_cast<uint8_t>(0x54 + n));
  return deliver(0, static_cast<uint8_t>(0x3B + n));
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
    case TERMKEY_TYPE_KEYSYM: return symbol(key.code.sym, key.modifiers);
    case TERMKEY_TYPE_FUNCTION: return function(key.code.number, key.modifiers);
    default: return {};
  }
}

}  // namespace cga::terminal
