#include "frontends/window/keys.h"

#include <optional>

#include "display/cp437.h"
#include "runner/script.h"

namespace cga::window {

namespace {

constexpr KeyCode kEnter{13, 0x1C};
constexpr KeyCode kTab{9, 0x0F};

KeyPress pc_key(uint8_t character, uint8_t scan) { return {KeyPress::Kind::key, KeyCode{character, scan}, false}; }
KeyPress action(KeyPress::Kind kind) { return {kind, {}, false}; }
KeyPress nothing() { return {}; }  // swallows its text too

uint8_t scan_of(char c) { return key_for_character(static_cast<uint8_t>(c)).scan; }

// The letter of a key: by the layout where it is a Latin letter, else by the
// key's place (a Cyrillic or Greek layout still has Ctrl+C where C is).
std::optional<char> letter_of(SDL_Keycode sym, SDL_Scancode scancode) {
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>('a' + (sym - SDLK_a));
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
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

// The cursor and editing keys: base code and Ctrl code (0 where a PC/XT
// gives nothing for the Ctrl form).
struct EditingKey {
  uint8_t scan;
  uint8_t ctrl_scan;
};

std::optional<EditingKey> editing_key(SDL_Keycode sym, SDL_Scancode scancode, bool numlock) {
  switch (sym) {
    case SDLK_HOME: return EditingKey{0x47, 0x77};
    case SDLK_UP: return EditingKey{0x48, 0};
    case SDLK_PAGEUP: return EditingKey{0x49, 0x84};
    case SDLK_LEFT: return EditingKey{0x4B, 0x73};
    case SDLK_RIGHT: return EditingKey{0x4D, 0x74};
    case SDLK_END: return EditingKey{0x4F, 0x75};
    case SDLK_DOWN: return EditingKey{0x50, 0};
    case SDLK_PAGEDOWN: return EditingKey{0x51, 0x76};
    case SDLK_INSERT: return EditingKey{0x52, 0};
    case SDLK_DELETE: return EditingKey{0x53, 0};
    default: break;
  }
  // The keypad is the PC's cursor pad while NumLock is off; with it on, its
  // digits arrive as text.
  if (numlock) return std::nullopt;
  switch (scancode) {
    case SDL_SCANCODE_KP_7: return EditingKey{0x47, 0x77};
    case SDL_SCANCODE_KP_8: return EditingKey{0x48, 0};
    case SDL_SCANCODE_KP_9: return EditingKey{0x49, 0x84};
    case SDL_SCANCODE_KP_4: return EditingKey{0x4B, 0x73};
    case SDL_SCANCODE_KP_6: return EditingKey{0x4D, 0x74};
    case SDL_SCANCODE_KP_1: return EditingKey{0x4F, 0x75};
    case SDL_SCANCODE_KP_2: return EditingKey{0x50, 0};
    case SDL_SCANCODE_KP_3: return EditingKey{0x51, 0x76};
    case SDL_SCANCODE_KP_0: return EditingKey{0x52, 0};
    case SDL_SCANCODE_KP_PERIOD: return EditingKey{0x53, 0};
    default: return std::nullopt;
  }
}

KeyPress ctrl_combination(SDL_Keycode sym, SDL_Scancode scancode, bool shift) {
  if (const auto letter = letter_of(sym, scancode)) {
    if (*letter == 'v' && shift) return action(KeyPress::Kind::paste);
    return pc_key(static_cast<uint8_t>(*letter - 'a' + 1), scan_of(*letter));
  }
  switch (sym) {
    case SDLK_LEFTBRACKET: return pc_key(0x1B, 0x1A);
    case SDLK_BACKSLASH: return pc_key(0x1C, 0x2B);
    case SDLK_RIGHTBRACKET: return pc_key(0x1D, 0x1B);
    case SDLK_6: return pc_key(0x1E, 0x07);
    case SDLK_MINUS: return pc_key(0x1F, 0x0C);
    case SDLK_2: return pc_key(0x00, 0x03);  // Ctrl+2 is the NUL key
    case SDLK_SPACE: return pc_key(' ', 0x39);
    default: return nothing();
  }
}

KeyPress alt_combination(SDL_Keycode sym, SDL_Scancode scancode) {
  if (const auto letter = letter_of(sym, scancode)) return pc_key(0, scan_of(*letter));
  if (const auto digit = digit_of(scancode)) return pc_key(0, static_cast<uint8_t>(*digit == 0 ? 0x81 : 0x77 + *digit));
  if (scancode == SDL_SCANCODE_MINUS) return pc_key(0, 0x82);
  if (scancode == SDL_SCANCODE_EQUALS) return pc_key(0, 0x83);
  if (sym == SDLK_SPACE) return pc_key(' ', 0x39);
  return nothing();
}

// Decodes UTF-8, skipping malformed bytes.
std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
      ++i;
      continue;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (valid) out.push_back(cp);
    i += valid ? static_cast<size_t>(length) : 1;
  }
  return out;
}

std::optional<KeyCode> character_key(char32_t cp) {
  if (cp < 32 || cp == 127) return std::nullopt;  // control codes come from their keys
  const auto code = unicode_to_cp437(cp);
  if (!code) return std::nullopt;
  return key_for_character(*code);
}

}  // namespace

KeyPress key_press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  // AltGr (SDL's MODE) types characters; only a plain Alt is the PC's Alt.
  const bool alt = (mod & KMOD_ALT) != 0 && (mod & KMOD_MODE) == 0;
  const bool numlock = (mod & KMOD_NUM) != 0;

  // The window's own keys: the PC's keyboard has neither F11 nor F12.
  if (sym == SDLK_F11) return action(KeyPress::Kind::fullscreen);
  if (sym == SDLK_F12) return action(KeyPress::Kind::screenshot);
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    if (alt) return action(KeyPress::Kind::fullscreen);
    return ctrl ? pc_key(0x0A, 0x1C) : pc_key(kEnter.character, kEnter.scan);
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    const auto n = static_cast<uint8_t>(sym - SDLK_F1);
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    if (alt) return pc_key(0, static_cast<uint8_t>(0x68 + n));
    if (ctrl) return pc_key(0, static_cast<uint8_t>(0x5E + n));
    if (shift) return pc_key(0, static_cast<uint8_t>(0x54 + n));
    return pc_key(0, static_cast<uint8_t>(0x3B + n));
  }
  if (sym == SDLK_ESCAPE) return pc_key(27, 0x01);
  if (sym == SDLK_TAB) {
    if (alt || ctrl) return nothing();
    return shift ? pc_key(0, 0x0F) : pc_key(kTab.character, kTab.scan);
  }
  if (sym == SDLK_BACKSPACE) {
    if (alt) return nothing();
    return ctrl ? pc_key(0x7F, 0x0E) : pc_key(8, 0x0E);
  }
  if (const auto edit = editing_key(sym, scancode, numlock)) {
    // Alt with a cursor key, and Ctrl with Up, Down, Ins and Del, exist
    // only on the later enhanced keyboards: a PC/XT gives nothing.
    if (alt) return nothing();
    if (ctrl) return edit->ctrl_scan != 0 ? pc_key(0, edit->ctrl_scan) : nothing();
    return pc_key(0, edit->scan);
  }
  if (alt) return alt_combination(sym, scancode);
  if (ctrl) return ctrl_combination(sym, scancode, shift);
  return {KeyPress::Kind::none, {}, true};
}

std::vector<KeyCode> text_keys(std::string_view utf8) {
  std::vector<KeyCode> out;
  for (char32_t cp : code_points(utf8))
    if (const auto key = character_key(cp)) out.push_back(*key);
  return out;
}

std::vector<KeyCode> paste_keys(std::string_view utf8) {
  std::vector<KeyCode> out;
  const std::vector<char32_t> text = code_points(utf8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == U'\r' || cp == U'\n') {
      out.push_back(kEnter);
      if (cp == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;  // one Enter for CR LF
    } else if (cp == U'\t') {
      out.push_back(kTab);
    } else if (const auto key = character_key(cp)) {
      out.push_back(*key);
    }
  }
  return out;
}

}  // namespace cga::window
