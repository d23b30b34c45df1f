// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's keys as the PC's two-byte codes: KeyboardEvent.code for the
// scan code, KeyboardEvent.key for the character.
#include <gtest/gtest.h>

#include "frontends/browser/keys.h"

namespace cga::browser {
namespace {

using Kind = KeyPress::Kind;

// Checks how browser key events and pasted text become pairs of character and scan code. A table
// of presses runs through key_press, which sorts each into a kind and, for a real key, a code
// pair. Two smaller tests check scan_code by itself and text_keys, which turns UTF-8 text into a
// series of such pairs.
struct PressCase {
  // Names the row in a failure message; it is not passed to the code under test.
  const char* what;
  const char* code;
  const char* key;
  Modifiers held;
  Kind kind;
  // The character and scan code are compared only when the kind is key; rows of the other kinds
  // fill them with zeros.
  uint8_t character;
  uint8_t scan;
};

// The flags stand in the order Shift, Ctrl, Alt, Meta. AltGr is represented as Ctrl and Alt held
// together.
constexpr Modifiers kNone{}, kShift{true, false, false, false}, kCtrl{false, true, false, false},
    kAlt{false, false, true, false}, kCtrlAlt{false, true, true, false}, kCtrlShift{true, true, false, false},
    kMeta{false, false, false, true};

// Rows come in contrasting groups: the same place with another layout's character, or the same key
// with another modifier. Numpad7, for example, keeps scan code 0x47 whether the event's key is "7"
// or "Home", and only the character changes from '7' to 0. Characters beyond ASCII are given as
// UTF-8 bytes and expected as one code page 437 byte, so C3 A9 becomes 0x82.
TEST(BrowserKeys, PressesGiveThePcCodes) {
  const PressCase cases[] = {
      {"a", "KeyA", "a", kNone, Kind::key, 'a', 0x1E},
      {"Shift+a", "KeyA", "A", kShift, Kind::key, 'A', 0x1E},
      {"space", "Space", " ", kNone, Kind::key, ' ', 0x39},
      {"German z, at the US Y", "KeyY", "z", kNone, Kind::key, 'z', 0x15},
      {"French e acute on the 2 key", "Digit2", "\xC3\xA9", kNone, Kind::key, 0x82, 0x03},
      {"German sharp s", "Minus", "\xC3\x9F", kNone, Kind::key, 0xE1, 0x0C},
      {"pound sign, Shift+3 (UK)", "Digit3", "\xC2\xA3", kShift, Kind::key, 0x9C, 0x04},
      {"AltGr+Q on German (Ctrl+Alt)", "KeyQ", "@", kCtrlAlt, Kind::key, '@', 0x10},
      {"euro sign: not in the PC's set", "KeyE", "\xE2\x82\xAC", kCtrlAlt, Kind::swallowed, 0, 0},
      {"keypad 7, NumLock on", "Numpad7", "7", kNone, Kind::key, '7', 0x47},
      {"keypad 7, NumLock off", "Numpad7", "Home", kNone, Kind::key, 0, 0x47},
      {"F1", "F1", "F1", kNone, Kind::key, 0, 0x3B},
      {"Shift+F1", "F1", "F1", kShift, Kind::key, 0, 0x54},
      {"Ctrl+F10", "F10", "F10", kCtrl, Kind::key, 0, 0x67},
      {"Alt+F2", "F2", "F2", kAlt, Kind::key, 0, 0x69},
      {"F5 (the browser's reload)", "F5", "F5", kNone, Kind::key, 0, 0x3F},
      {"F12: the browser's", "F12", "F12", kNone, Kind::none, 0, 0},
      {"F11: full screen", "F11", "F11", kNone, Kind::fullscreen, 0, 0},
      {"Alt+Enter: full screen", "Enter", "Enter", kAlt, Kind::fullscreen, 0, 0},
      {"Enter", "Enter", "Enter", kNone, Kind::key, 13, 0x1C},
      {"keypad Enter", "NumpadEnter", "Enter", kNone, Kind::key, 13, 0x1C},
      {"Ctrl+Enter", "Enter", "Enter", kCtrl, Kind::key, 10, 0x1C},
      {"Esc", "Escape", "Escape", kNone, Kind::key, 27, 0x01},
      {"Tab", "Tab", "Tab", kNone, Kind::key, 9, 0x0F},
      {"Shift+Tab", "Tab", "Tab", kShift, Kind::key, 0, 0x0F},
      {"Ctrl+Tab: the browser's", "Tab", "Tab", kCtrl, Kind::none, 0, 0},
      {"Backspace", "Backspace", "Backspace", kNone, Kind::key, 8, 0x0E},
      {"Ctrl+Backspace", "Backspace", "Backspace", kCtrl, Kind::key, 0x7F, 0x0E},
      {"Up", "ArrowUp", "ArrowUp", kNone, Kind::key, 0, 0x48},
      {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kCtrl, Kind::key, 0, 0x73},
      {"Ctrl+Up: none on the PC/XT", "ArrowUp", "ArrowUp", kCtrl, Kind::swallowed, 0, 0},
      {"Alt+Up: none on the PC/XT", "ArrowUp", "ArrowUp", kAlt, Kind::swallowed, 0, 0},
      {"Ctrl+PgDn", "PageDown", "PageDown", kCtrl, Kind::key, 0, 0x76},
      {"Del", "Delete", "Delete", kNone, Kind::key, 0, 0x53},
      {"Ctrl+C", "KeyC", "c", kCtrl, Kind::key, 3, 0x2E},
      {"Ctrl+W (the browser keeps it where it can)", "KeyW", "w", kCtrl, Kind::key, 23, 0x11},
      {"Ctrl+C on a Cyrillic layout", "KeyC", "\xD1\x81", kCtrl, Kind::key, 3, 0x2E},
      {"Ctrl+[", "BracketLeft", "[", kCtrl, Kind::key, 0x1B, 0x1A},
      {"Ctrl+2 (NUL)", "Digit2", "2", kCtrl, Kind::key, 0, 0x03},
      {"Ctrl+Shift+V: paste", "KeyV", "V", kCtrlShift, Kind::paste, 0, 0},
      {"Alt+X", "KeyX", "x", kAlt, Kind::key, 0, 0x2D},
      {"Alt+1 on AZERTY (by place)", "Digit1", "&", kAlt, Kind::key, 0, 0x78},
      {"Alt+0", "Digit0", "0", kAlt, Kind::key, 0, 0x81},
      {"Alt+=", "Equal", "=", kAlt, Kind::key, 0, 0x83},
      {"Alt+;: none", "Semicolon", ";", kAlt, Kind::swallowed, 0, 0},
      {"Shift alone", "ShiftLeft", "Shift", kShift, Kind::none, 0, 0},
      {"a dead key", "BracketLeft", "Dead", kNone, Kind::none, 0, 0},
      {"the Windows key with L", "KeyL", "l", kMeta, Kind::none, 0, 0},
  };
  for (const PressCase& c : cases) {
    // All rows share the checks below, so the trace is what tells which press failed.
    SCOPED_TRACE(c.what);
    // Ctrl with a letter is expected to follow the place when the layout gives no Latin letter:
    // the Cyrillic row still yields 3 from KeyC.
    const KeyPress press = key_press(c.code, c.key, c.held);
    EXPECT_EQ(press.kind, c.kind);
    // A swallowed, paste, full-screen or ignored press has no code to compare, so only its kind
    // and whether it is taken are checked.
    if (c.kind == Kind::key) {
      EXPECT_EQ(press.code, (KeyCode{c.character, c.scan}));
    }
    // Every key of the PC's is kept from the browser; the browser's own are not.
    EXPECT_EQ(press.taken(), c.kind == Kind::key || c.kind == Kind::swallowed || c.kind == Kind::fullscreen);
  }
}

// Only the name of the place is passed, with no character or modifiers. Digit0 is therefore 0x0B
// here, although the table expects 0x81 once Alt is held.
TEST(BrowserKeys, ScanCodesFollowThePlaceOfTheKey) {
  EXPECT_EQ(scan_code("KeyQ"), 0x10);
  EXPECT_EQ(scan_code("Digit0"), 0x0B);
  // The same scan code as the Del row of the table: the two keys differ in place on the keyboard
  // but not in code.
  EXPECT_EQ(scan_code("NumpadDecimal"), 0x53);
  EXPECT_EQ(scan_code("IntlBackslash"), 0x2B);
  // Zero stands for no scan code. F11 has none here, yet key_press still reports it as full
  // screen, so that result cannot depend on a nonzero scan code.
  EXPECT_EQ(scan_code("F11"), 0);
  EXPECT_EQ(scan_code(""), 0);
  EXPECT_EQ(scan_code("MediaPlayPause"), 0);
}

// Covers the joins between characters as well as the characters: carriage return and line feed
// together give one Enter, and a line feed alone gives one too.
TEST(BrowserKeys, TextIsTypedAsKeys) {
  const std::vector<KeyCode> keys = text_keys("a\xC3\xA9\r\n\tb\xE2\x82\xAC\n");
  // Six keys are expected. The accented letter keeps its character but has scan code 0, and the
  // euro sign is dropped without leaving a gap between 'b' and the last Enter.
  const std::vector<KeyCode> expected = {{'a', 0x1E}, {0x82, 0}, {13, 0x1C}, {9, 0x0F}, {'b', 0x30}, {13, 0x1C}};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(text_keys("").empty());
}

}  // namespace
}  // namespace cga::browser
