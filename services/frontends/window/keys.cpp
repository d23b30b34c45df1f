#include "frontends/window/keys.h"

#include <optional>

#include "display/cp437.h"
#include "machine/pc_keys.h"

namespace cga::window {

namespace {

using pc_keys::Editing;

KeyPress action(KeyPress::Kind kind) { return {kind, {}, false}; }
KeyPress nothing() { return {}; }  // swallows its text too
KeyPress pc_key(KeyCode code) { return {KeyPress::Kind::key, code, false}; }
// A key the PC/XT may have no code for: nothing then.
KeyPress pc_key(const std::optional<KeyCode>& code) { return code ? pc_key(*code) : nothing(); }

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

KeyPress ctrl_combination(SDL_Keycode sym, SDL_Scancode scancode, bool shift) {
  if (const auto letter = letter_of(sym, scancode)) {
    if (*letter == 'v' && shift) return action(KeyPress::Kind::paste);
    return pc_key(pc_keys::ctrl_letter(*letter));
  }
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

std::optional<KeyCode> character_key(char32_t cp) {
  if (cp < 32 || cp == 127) return std::nullopt;  // control codes come from their keys
  const auto code = unicode_to_cp437(cp);
  if (!code) return std::nullopt;
  return pc_keys::for_character(*code);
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
  if (alt) return alt_combination(sym, scancode);
  if (ctrl) return ctrl_combination(sym, scancode, shift);
  return {KeyPress::Kind::none, {}, true};
}

std::vector<KeyCode> text_keys(std::string_view utf8) {
  std::vector<KeyCode> out;
  for (char32_t cp : decode_utf8(utf8))
    if (const auto key = character_key(cp)) out.push_back(*key);
  return out;
}

std::vector<KeyCode> paste_keys(std::string_view utf8) {
  std::vector<KeyCode> out;
  const std::vector<char32_t> text = decode_utf8(utf8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == U'\r' || cp == U'\n') {
      out.push_back(pc_keys::enter);
      if (cp == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;  // one Enter for CR LF
    } else if (cp == U'\t') {
      out.push_back(pc_keys::tab);
    } else if (const auto key = character_key(cp)) {
      out.push_back(*key);
    }
  }
  return out;
}

}  // namespace cga::window
