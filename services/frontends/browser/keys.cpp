// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/browser/keys.h"

#include <array>
#include <optional>
#include <utility>

#include "display/cp437.h"
#include "display/typed_text.h"
#include "machine/pc_keys.h"

namespace cga::browser {

namespace {

using pc_keys::Editing;

KeyPress action(KeyPress::Kind kind) { return {kind, {}}; }
KeyPress swallowed() { return {KeyPress::Kind::swallowed, {}}; }
KeyPress pc_key(KeyCode code) { return {KeyPress::Kind::key, code}; }
KeyPress pc_key(const std::optional<KeyCode>& code) { return code ? pc_key(*code) : swallowed(); }

// KeyboardEvent.code of the 83 keys of the PC/XT keyboard, and their scan codes.
constexpr std::pair<std::string_view, uint8_t> kScanCodes[] = {
    {"Escape", 0x01},       {"Digit1", 0x02},       {"Digit2", 0x03},       {"Digit3", 0x04},
    {"Digit4", 0x05},       {"Digit5", 0x06},       {"Digit6", 0x07},       {"Digit7", 0x08},
    {"Digit8", 0x09},       {"Digit9", 0x0A},       {"Digit0", 0x0B},       {"Minus", 0x0C},
    {"Equal", 0x0D},        {"Backspace", 0x0E},    {"Tab", 0x0F},          {"KeyQ", 0x10},
    {"KeyW", 0x11},         {"KeyE", 0x12},         {"KeyR", 0x13},         {"KeyT", 0x14},
    {"KeyY", 0x15},         {"KeyU", 0x16},         {"KeyI", 0x17},         {"KeyO", 0x18},
    {"KeyP", 0x19},         {"BracketLeft", 0x1A},  {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"KeyA", 0x1E},         {"KeyS", 0x1F},         {"KeyD", 0x20},         {"KeyF", 0x21},
    {"KeyG", 0x22},         {"KeyH", 0x23},         {"KeyJ", 0x24},         {"KeyK", 0x25},
    {"KeyL", 0x26},         {"Semicolon", 0x27},    {"Quote", 0x28},        {"Backquote", 0x29},
    {"Backslash", 0x2B},    {"KeyZ", 0x2C},         {"KeyX", 0x2D},         {"KeyC", 0x2E},
    {"KeyV", 0x2F},         {"KeyB", 0x30},         {"KeyN", 0x31},         {"KeyM", 0x32},
    {"Comma", 0x33},        {"Period", 0x34},       {"Slash", 0x35},        {"NumpadMultiply", 0x37},
    {"Space", 0x39},        {"F1", 0x3B},           {"F2", 0x3C},           {"F3", 0x3D},
    {"F4", 0x3E},           {"F5", 0x3F},           {"F6", 0x40},           {"F7", 0x41},
    {"F8", 0x42},           {"F9", 0x43},           {"F10", 0x44},          {"Numpad7", 0x47},
    {"Numpad8", 0x48},      {"Numpad9", 0x49},      {"NumpadSubtract", 0x4A}, {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},      {"Numpad6", 0x4D},      {"NumpadAdd", 0x4E},    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},      {"Numpad3", 0x51},      {"Numpad0", 0x52},      {"NumpadDecimal", 0x53},
};

// The keys that later keyboards added, at the places of the PC's own.
constexpr std::pair<std::string_view, uint8_t> kLaterKeys[] = {
    {"NumpadEnter", 0x1C}, {"NumpadDivide", 0x35}, {"IntlBackslash", 0x2B},
};

// The cursor and editing keys by KeyboardEvent.key: the keypad gives these
// names while NumLock is off and its digits while it is on.
std::optional<Editing> editing_key(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, Editing>, 10> kKeys = {{
      {"Home", Editing::home}, {"ArrowUp", Editing::up}, {"PageUp", Editing::page_up},
      {"ArrowLeft", Editing::left}, {"ArrowRight", Editing::right}, {"End", Editing::end},
      {"ArrowDown", Editing::down}, {"PageDown", Editing::page_down}, {"Insert", Editing::insert},
      {"Delete", Editing::del},
  }};
  for (const auto& [name, editing] : kKeys)
    if (name == key) return editing;
  return std::nullopt;
}

// The one character that `key` is, or nothing ("Shift", "Dead", "F5", text of two).
std::optional<char32_t> single_character(std::string_view key) {
  const std::vector<char32_t> points = decode_utf8(key);
  if (points.size() != 1 || points[0] == U'\uFFFD') return std::nullopt;
  return points[0];
}

// The letter of a key: by the layout where it types a Latin letter, else by
// the key's place (a Cyrillic or Greek layout still has Ctrl+C where C is).
std::optional<char> letter_of(std::string_view code, std::optional<char32_t> character) {
  if (character && *character < 0x80) {
    const auto c = static_cast<char>(*character);
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  }
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<char>(code[3] - 'A' + 'a');
  return std::nullopt;
}

// The digit row by place: Alt+digits need no Shift on layouts (AZERTY) that
// put the digits on the shifted level.
std::optional<int> digit_of(std::string_view code) {
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5] - '0';
  return std::nullopt;
}

std::optional<KeyCode> character_key(char32_t cp, uint8_t scan) {
  if (cp < 32 || cp == 127) return std::nullopt;  // control codes come from their keys
  const auto code = unicode_to_cp437(cp);
  if (!code) return std::nullopt;
  KeyCode key = pc_keys::for_character(*code);
  if (scan != 0) key.scan = scan;
  return key;
}

KeyPress ctrl_combination(std::string_view code, std::optional<char32_t> character, bool shift) {
  if (const auto letter = letter_of(code, character)) {
    if (*letter == 'v' && shift) return action(KeyPress::Kind::paste);
    return pc_key(pc_keys::ctrl_letter(*letter));
  }
  if (code == "Space") return pc_key(pc_keys::space);
  if (character && *character < 0x80) return pc_key(pc_keys::ctrl_symbol(static_cast<char>(*character)));
  return swallowed();
}

KeyPress alt_combination(std::string_view code, std::optional<char32_t> character) {
  if (const auto letter = letter_of(code, character)) return pc_key(pc_keys::alt_letter(*letter));
  if (const auto digit = digit_of(code)) return pc_key(pc_keys::alt_digit(*digit));
  if (code == "Minus") return pc_key(pc_keys::alt_symbol('-'));
  if (code == "Equal") return pc_key(pc_keys::alt_symbol('='));
  if (code == "Space") return pc_key(pc_keys::space);
  return swallowed();
}

}  // namespace

uint8_t scan_code(std::string_view code) {
  for (const auto& [name, scan] : kScanCodes)
    if (name == code) return scan;
  for (const auto& [name, scan] : kLaterKeys)
    if (name == code) return scan;
  return 0;
}

KeyPress key_press(std::string_view code, std::string_view key, Modifiers held) {
  // The Windows or Command key with anything is the desktop's or the browser's.
  if (held.meta) return {};
  const std::optional<char32_t> character = single_character(key);
  // AltGr arrives as Ctrl and Alt together on some systems: with a character
  // it is the layout's third level, a character like any other.
  const bool alt_gr = held.ctrl && held.alt && character && *character >= 32;
  const bool ctrl = held.ctrl && !alt_gr;
  const bool alt = held.alt && !alt_gr;

  // The page's own: the PC's keyboard has no F11.
  if (key == "F11") return action(KeyPress::Kind::fullscreen);
  if (key == "Enter") {
    if (alt) return action(KeyPress::Kind::fullscreen);
    return pc_key(ctrl ? pc_keys::ctrl_enter : pc_keys::enter);
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    const int number = key.size() == 2 ? key[1] - '0' : (key[1] - '0') * 10 + (key[2] - '0');
    if (number > 10) return {};  // F12 and on: the browser's (F12: its developer tools)
    using pc_keys::Held;
    const Held f_held = alt ? Held::alt : ctrl ? Held::ctrl : held.shift ? Held::shift : Held::none;
    return pc_key(pc_keys::function_key(number, f_held));
  }
  if (key == "Escape") return pc_key(pc_keys::escape);
  if (key == "Tab") {
    if (alt || ctrl) return {};  // switching windows and tabs: never the page's
    return pc_key(held.shift ? pc_keys::shift_tab : pc_keys::tab);
  }
  if (key == "Backspace") {
    if (alt) return swallowed();
    return pc_key(ctrl ? pc_keys::ctrl_backspace : pc_keys::backspace);
  }
  if (const auto edit = editing_key(key)) {
    // Alt with a cursor key exists only on the later enhanced keyboards.
    if (alt) return swallowed();
    return pc_key(pc_keys::editing(*edit, ctrl));
  }
  if (alt) return alt_combination(code, character);
  if (ctrl) return ctrl_combination(code, character, held.shift);
  if (character) {
    if (const auto pc = character_key(*character, scan_code(code))) return pc_key(*pc);
    return swallowed();  // a character that the PC cannot show
  }
  return {};  // Shift, CapsLock, dead keys, media keys...
}

std::vector<KeyCode> text_keys(std::string_view utf8) { return typed_keys(utf8); }

}  // namespace cga::browser
