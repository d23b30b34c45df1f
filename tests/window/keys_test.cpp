// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's keys as the PC's two-byte codes (facts sheet §7).
#include <gtest/gtest.h>

#include <optional>

#include "frontends/window/keys.h"
#include "machine/pc_keys.h"

namespace cga::window {
namespace {

using Kind = KeyPress::Kind;

// One row of the press table. The symbol, scan code and modifiers go into key_press, and the
// remaining fields are what must come out. The two code bytes are compared only in rows of kind
// key, so the zeros in the none and host rows are fillers.
struct PressCase {
  const char* what;
  // The symbol is what the layout puts on the key, while the scan code is the key's place. Rows
  // where the two disagree, such as SDLK_a at SDL_SCANCODE_Q, show which of them decides the
  // result.
  SDL_Keycode sym;
  SDL_Scancode scancode;
  Uint16 mod;
  Kind kind;
  // Zero for keys without an ASCII code, where the scan byte alone tells them apart: F1 is 0 and
  // 0x3B. Ctrl with a letter gives the letter's number in the alphabet, so Ctrl+Z is 26.
  uint8_t character;
  uint8_t scan;
  // Compared in rows of every kind. True does not promise that text arrives, since Shift alone has
  // it too. It can also stand beside a real code, as for right Alt+X, whereas Ctrl+1 is none with
  // false and so yields nothing at all.
  bool text_follows;
};

// Alt is the left one on purpose, because right Alt may be AltGr and has rows of its own. These
// must stay constants: kCtrl | kShift is an int, and a braced row accepts it for the Uint16 field
// only because the value is known at compile time and fits.
constexpr Uint16 kShift = KMOD_LSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT, kNum = KMOD_NUM;

TEST(Keys, PressesGiveThePcCodes) {
  // Alt wins over Ctrl: with both held F1 gives 0x68, its Alt code. Ctrl with a letter follows the
  // symbol if that is ASCII, so SDLK_a at Q's place gives 1 and 0x1E. Cyrillic 0x0441 is not
  // ASCII, so the place C decides and gives 3 and 0x2E. Alt with a digit goes by place, so the
  // ampersand on the 1 key still gives 0x78.
  const PressCase cases[] = {
      {"F1", SDLK_F1, SDL_SCANCODE_F1, 0, Kind::key, 0, 0x3B, false},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, 0, Kind::key, 0, 0x44, false},
      {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, kShift, Kind::key, 0, 0x54, false},
      {"Ctrl+F10", SDLK_F10, SDL_SCANCODE_F10, kCtrl, Kind::key, 0, 0x67, false},
      {"Alt+F2", SDLK_F2, SDL_SCANCODE_F2, kAlt, Kind::key, 0, 0x69, false},
      {"Alt+Ctrl+F1 (Alt first)", SDLK_F1, SDL_SCANCODE_F1, kAlt | kCtrl, Kind::key, 0, 0x68, false},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, 0, Kind::key, 0, 0x48, false},
      {"Shift+Down", SDLK_DOWN, SDL_SCANCODE_DOWN, kShift, Kind::key, 0, 0x50, false},
      {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, kCtrl, Kind::key, 0, 0x73, false},
      {"Ctrl+Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, kCtrl, Kind::key, 0, 0x74, false},
      {"Ctrl+Up (enhanced only)", SDLK_UP, SDL_SCANCODE_UP, kCtrl, Kind::none, 0, 0, false},
      {"Alt+Up (enhanced only)", SDLK_UP, SDL_SCANCODE_UP, kAlt, Kind::none, 0, 0, false},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, 0, Kind::key, 0, 0x47, false},
      {"Ctrl+Home", SDLK_HOME, SDL_SCANCODE_HOME, kCtrl, Kind::key, 0, 0x77, false},
      {"End", SDLK_END, SDL_SCANCODE_END, 0, Kind::key, 0, 0x4F, false},
      {"Ctrl+End", SDLK_END, SDL_SCANCODE_END, kCtrl, Kind::key, 0, 0x75, false},
      {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, Kind::key, 0, 0x49, false},
      {"Ctrl+PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kCtrl, Kind::key, 0, 0x84, false},
      {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, Kind::key, 0, 0x51, false},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kCtrl, Kind::key, 0, 0x76, false},
      {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, 0, Kind::key, 0, 0x52, false},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, 0, Kind::key, 0, 0x53, false},
      {"keypad 4, NumLock off", SDLK_KP_4, SDL_SCANCODE_KP_4, 0, Kind::key, 0, 0x4B, false},
      {"keypad 0, NumLock off", SDLK_KP_0, SDL_SCANCODE_KP_0, 0, Kind::key, 0, 0x52, false},
      {"keypad 4, NumLock on (text)", SDLK_KP_4, SDL_SCANCODE_KP_4, kNum, Kind::none, 0, 0, true},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, Kind::key, 13, 0x1C, false},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNum, Kind::key, 13, 0x1C, false},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kCtrl, Kind::key, 10, 0x1C, false},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, Kind::key, 27, 0x01, false},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, Kind::key, 9, 0x0F, false},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, kShift, Kind::key, 0, 0x0F, false},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, Kind::key, 8, 0x0E, false},
      {"Ctrl+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kCtrl, Kind::key, 0x7F, 0x0E, false},
      {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, kCtrl, Kind::key, 1, 0x1E, false},
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, kCtrl, Kind::key, 3, 0x2E, false},
      {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, kCtrl, Kind::key, 26, 0x2C, false},
      {"Ctrl+Shift+A", SDLK_a, SDL_SCANCODE_A, kCtrl | kShift, Kind::key, 1, 0x1E, false},
      {"Ctrl+A on AZERTY (the Q key)", SDLK_a, SDL_SCANCODE_Q, kCtrl, Kind::key, 1, 0x1E, false},
      {"Ctrl+C on a Cyrillic layout", 0x0441, SDL_SCANCODE_C, kCtrl, Kind::key, 3, 0x2E, false},
      {"Ctrl+[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, kCtrl, Kind::key, 0x1B, 0x1A, false},
      {"Ctrl+2", SDLK_2, SDL_SCANCODE_2, kCtrl, Kind::key, 0, 0x03, false},
      {"Ctrl+6", SDLK_6, SDL_SCANCODE_6, kCtrl, Kind::key, 0x1E, 0x07, false},
      {"Ctrl+1 (nothing)", SDLK_1, SDL_SCANCODE_1, kCtrl, Kind::none, 0, 0, false},
      {"Alt+Q", SDLK_q, SDL_SCANCODE_Q, kAlt, Kind::key, 0, 0x10, false},
      {"Alt+M", SDLK_m, SDL_SCANCODE_M, kAlt, Kind::key, 0, 0x32, false},
      {"right Alt+X (Alt unless AltGr's text follows)", SDLK_x, SDL_SCANCODE_X, KMOD_RALT, Kind::key, 0, 0x2D, true},
      {"right Alt+< (AltGr's | or nothing)", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, KMOD_RALT, Kind::none, 0, 0, true},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, kAlt, Kind::key, 0, 0x78, false},
      {"Alt+9", SDLK_9, SDL_SCANCODE_9, kAlt, Kind::key, 0, 0x80, false},
      {"Alt+0", SDLK_0, SDL_SCANCODE_0, kAlt, Kind::key, 0, 0x81, false},
      {"Alt+1 on AZERTY (&)", SDLK_AMPERSAND, SDL_SCANCODE_1, kAlt, Kind::key, 0, 0x78, false},
      {"Alt+-", SDLK_MINUS, SDL_SCANCODE_MINUS, kAlt, Kind::key, 0, 0x82, false},
      {"Alt+=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, kAlt, Kind::key, 0, 0x83, false},
      {"AltGr+Q types its character (@)", SDLK_q, SDL_SCANCODE_Q, KMOD_MODE, Kind::none, 0, 0, true},
      {"AltGr reported with right Alt", SDLK_q, SDL_SCANCODE_Q, KMOD_MODE | KMOD_RALT, Kind::none, 0, 0, true},
      {"a (text)", SDLK_a, SDL_SCANCODE_A, 0, Kind::none, 0, 0, true},
      {"Shift+a (text)", SDLK_a, SDL_SCANCODE_A, kShift, Kind::none, 0, 0, true},
      {"space (text)", SDLK_SPACE, SDL_SCANCODE_SPACE, 0, Kind::none, 0, 0, true},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, kShift, Kind::none, 0, 0, true},
      {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kAlt, Kind::host, 0, 0, false},
      {"F11", SDLK_F11, SDL_SCANCODE_F11, 0, Kind::host, 0, 0, false},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, 0, Kind::host, 0, 0, false},
      {"Ctrl+Shift+V", SDLK_v, SDL_SCANCODE_V, kCtrl | kShift, Kind::host, 0, 0, false},
      {"Alt+F11 (no key of the PC's, nor a host key)", SDLK_F11, SDL_SCANCODE_F11, kAlt, Kind::none, 0, 0, false},
      {"Ctrl+V", SDLK_v, SDL_SCANCODE_V, kCtrl, Kind::key, 22, 0x2F, false},
  };
  for (const PressCase& c : cases) {
    // The layout argument is left to its default here; the next test passes it explicitly. With
    // the default, right Alt+X still yields the Alt code 0x2D.
    const KeyPress p = key_press(c.sym, c.scancode, c.mod);
    // EXPECT lets the loop go on after a mismatch, so one run reports every bad row. The row's
    // label is needed because all rows fail at the same source line.
    EXPECT_EQ(p.kind, c.kind) << c.what;
    EXPECT_EQ(p.text_follows, c.text_follows) << c.what;
    if (c.kind == Kind::key) {
      // Both bytes need checking: Enter and Ctrl+Enter share scan code 0x1C and differ only in 13
      // against 10, while the arrows share character 0 and differ only in scan code.
      EXPECT_EQ(p.code.character, c.character) << c.what;
      EXPECT_EQ(p.code.scan, c.scan) << c.what;
    }
  }
}

// Keys on other layouts: a letter is the letter the layout types there (by
// the key's place only where it types no ASCII), and where the layout's
// right Alt is AltGr it is never Alt, for any key. Each row: the press, with
// a layout whose right Alt is AltGr or not, and what it is.
TEST(Keys, OtherLayoutsLettersAndAltGr) {
  // Like PressCase, but with the layout's kind of right Alt as an input and the host action as a
  // result. It has no field for text_follows, so that flag is not checked here.
  struct LayoutCase {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    Uint16 mod;
    // Can change the result of an otherwise equal press: right Alt+Enter is plain Enter (13, 0x1C)
    // when true, and the fullscreen host key when false.
    bool altgr_layout;
    Kind kind;
    uint8_t character, scan;  // of a PC key
    // Empty means that the action is not compared for this row, not that key_press must return an
    // empty one.
    std::optional<HostAction> host;
  };
  constexpr Uint16 kRightAlt = KMOD_RALT;
  // A comma at M's place gives none, since a comma is ASCII and so the place is not consulted. On
  // an AltGr layout right Alt drops out and the other modifiers still count: F1 gives 0x3B, with
  // Shift 0x54, and only left Alt gives 0x68. Ctrl+Shift with a letter that has no host action
  // falls back to the Ctrl code, as S does with 19.
  const LayoutCase cases[] = {
      // AZERTY: M is where the US ; is, a comma where the US M is.
      {"AZERTY Ctrl+Shift+M (the ; key)", SDLK_m, SDL_SCANCODE_SEMICOLON, kCtrl | kShift, true, Kind::host, 0, 0, HostAction::mute},
      {"AZERTY Ctrl+Shift+, (the M key)", SDLK_COMMA, SDL_SCANCODE_M, kCtrl | kShift, true, Kind::none, 0, 0, std::nullopt},
      {"AZERTY Ctrl+, (the M key)", SDLK_COMMA, SDL_SCANCODE_M, kCtrl, true, Kind::none, 0, 0, std::nullopt},
      {"AZERTY Alt+, (the M key)", SDLK_COMMA, SDL_SCANCODE_M, kAlt, true, Kind::none, 0, 0, std::nullopt},
      {"AZERTY Ctrl+M (the ; key)", SDLK_m, SDL_SCANCODE_SEMICOLON, kCtrl, true, Kind::key, 13, 0x32, std::nullopt},
      {"AZERTY Ctrl+Shift+A (the Q key)", SDLK_a, SDL_SCANCODE_Q, kCtrl | kShift, true, Kind::key, 1, 0x1E, std::nullopt},
      // Dvorak: the letters wherever they are.
      {"Dvorak Ctrl+Shift+R (the O key)", SDLK_r, SDL_SCANCODE_O, kCtrl | kShift, false, Kind::host, 0, 0, HostAction::record},
      {"Dvorak Ctrl+Shift+S (the ; key): no host key", SDLK_s, SDL_SCANCODE_SEMICOLON, kCtrl | kShift, false, Kind::key, 19, 0x1F, std::nullopt},
      // Cyrillic: by the key's place.
      {"Cyrillic Ctrl+Shift+M (ь)", 0x044C, SDL_SCANCODE_M, kCtrl | kShift, false, Kind::host, 0, 0, HostAction::mute},
      {"Greek Ctrl+Shift+H (η)", 0x03B7, SDL_SCANCODE_H, kCtrl | kShift, false, Kind::host, 0, 0, HostAction::help},
      // German (AltGr): right Alt is never Alt.
      {"German AltGr+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kRightAlt, true, Kind::key, 13, 0x1C, std::nullopt},
      {"German AltGr+F1", SDLK_F1, SDL_SCANCODE_F1, kRightAlt, true, Kind::key, 0, 0x3B, std::nullopt},
      {"German AltGr+Shift+F1", SDLK_F1, SDL_SCANCODE_F1, kRightAlt | kShift, true, Kind::key, 0, 0x54, std::nullopt},
      {"German AltGr+Tab", SDLK_TAB, SDL_SCANCODE_TAB, kRightAlt, true, Kind::key, 9, 0x0F, std::nullopt},
      {"German AltGr+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kRightAlt, true, Kind::key, 8, 0x0E, std::nullopt},
      {"German AltGr+X (its text, or nothing)", SDLK_x, SDL_SCANCODE_X, kRightAlt, true, Kind::none, 0, 0, std::nullopt},
      {"German AltGr+1", SDLK_1, SDL_SCANCODE_1, kRightAlt, true, Kind::none, 0, 0, std::nullopt},
      {"German Ctrl+AltGr+C", SDLK_c, SDL_SCANCODE_C, kRightAlt | kCtrl, true, Kind::key, 3, 0x2E, std::nullopt},
      {"German left Alt+F1 stays Alt", SDLK_F1, SDL_SCANCODE_F1, kAlt, true, Kind::key, 0, 0x68, std::nullopt},
      {"German left Alt+Enter stays the host key", SDLK_RETURN, SDL_SCANCODE_RETURN, kAlt, true, Kind::host, 0, 0, HostAction::fullscreen},
      // US (no AltGr): right Alt is Alt.
      {"US right Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, kRightAlt, false, Kind::host, 0, 0, HostAction::fullscreen},
      {"US right Alt+F1", SDLK_F1, SDL_SCANCODE_F1, kRightAlt, false, Kind::key, 0, 0x68, std::nullopt},
  };
  for (const LayoutCase& c : cases) {
    const KeyPress p = key_press(c.sym, c.scancode, c.mod, c.altgr_layout);
    EXPECT_EQ(p.kind, c.kind) << c.what;
    if (c.kind == Kind::key) {
      EXPECT_EQ(p.code.character, c.character) << c.what;
      EXPECT_EQ(p.code.scan, c.scan) << c.what;
      // A code from these rows can be delivered at once. That includes US right Alt+F1: right Alt
      // counts as Alt there, but F1 types no text that could contradict it.
      EXPECT_FALSE(p.altgr_or_alt) << c.what << ": nothing waits for text";
    }
    // Besides skipping rows without an action, this guard keeps the optional from being
    // dereferenced while empty.
    if (c.host) {
      EXPECT_EQ(p.host, *c.host) << c.what;
    }
  }
}

// Each host key of the table is recognised by its name, with the modifiers
// as the window reports them, and takes the action the table says.
TEST(Keys, HostKeysComeFromTheTable) {
  // Has no field for the kind, because every row here must come out as a host key.
  struct HostCase {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    // Left and right modifiers are mixed and lock states included on purpose. Left Ctrl with right
    // Shift still makes Ctrl+Shift, and NumLock or CapsLock being on must not hide a host key.
    Uint16 mod;
    HostAction action;
  };
  // F12 appears with three actions: screenshot alone, fast_forward with Shift, faster with Ctrl.
  // The modifiers therefore have to match exactly once the locks are ignored. Keypad Enter with
  // Alt counts as the main Enter does.
  const HostCase cases[] = {
      {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, HostAction::pause},
      {SDLK_p, SDL_SCANCODE_P, KMOD_LCTRL | KMOD_RSHIFT, HostAction::pause},
      {SDLK_F12, SDL_SCANCODE_F12, KMOD_LSHIFT, HostAction::fast_forward},
      {SDLK_F11, SDL_SCANCODE_F11, KMOD_RCTRL, HostAction::slower},
      {SDLK_F12, SDL_SCANCODE_F12, KMOD_LCTRL | KMOD_NUM | KMOD_CAPS, HostAction::faster},
      {SDLK_m, SDL_SCANCODE_M, kCtrl | kShift, HostAction::mute},
      {SDLK_c, SDL_SCANCODE_C, kCtrl | kShift, HostAction::copy_text},
      {SDLK_h, SDL_SCANCODE_H, kCtrl | kShift, HostAction::help},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kAlt, HostAction::fullscreen},
      {SDLK_F12, SDL_SCANCODE_F12, 0, HostAction::screenshot},
  };
  for (const HostCase& c : cases) {
    const KeyPress p = key_press(c.sym, c.scancode, c.mod);
    // The failure message is the name built from the same press, which shows at once whether the
    // naming or the table is at odds.
    EXPECT_EQ(p.kind, Kind::host) << host_key_name(c.sym, c.scancode, c.mod);
    EXPECT_EQ(p.host, c.action) << host_key_name(c.sym, c.scancode, c.mod);
  }
  // Every row of the table names a key that the window can report.
  for (const HostKey& k : host_keys()) EXPECT_FALSE(k.key.empty() || k.description.empty());
  // Looks for one known combination in the text made from the table; find returns npos when it is
  // absent.
  EXPECT_NE(host_keys_text().find("Ctrl+Shift+C"), std::string::npos);
}

// The text of a key comes with the scan code of the key's place on a US
// keyboard (SDL's scan codes are by place): a German layout's ä is where the
// US ' is, its @ (AltGr+Q) on Q, its | (AltGr+<) on the ISO keyboard's extra key.
TEST(Keys, TextTakesTheScanCodeOfTheKeysPlace) {
  // The two bytes come from different sources: 132 is ä in code page 437, and 0x28 is the place
  // handed in, not anything looked up from the character.
  EXPECT_EQ(text_keys("\u00E4", pc_scan(SDL_SCANCODE_APOSTROPHE)), (std::vector<KeyCode>{{132, 0x28}}));
  // Looked up by character, @ would get the US 2 key's code, 0x03; the place given makes it 0x10.
  EXPECT_EQ(text_keys("@", pc_scan(SDL_SCANCODE_Q)), (std::vector<KeyCode>{{64, 0x10}}));
  EXPECT_EQ(text_keys("|", pc_scan(SDL_SCANCODE_NONUSBACKSLASH)), (std::vector<KeyCode>{{124, 0x56}}));
  EXPECT_EQ(text_keys("\u00DF", pc_scan(SDL_SCANCODE_MINUS)), (std::vector<KeyCode>{{225, 0x0C}}));
  EXPECT_EQ(text_keys("\u00B5", pc_scan(SDL_SCANCODE_M)), (std::vector<KeyCode>{{230, 0x32}}));
  // A character without a code page 437 equivalent gives no key at all, even though its place has
  // a scan code.
  EXPECT_EQ(text_keys("\u20AC", pc_scan(SDL_SCANCODE_E)), std::vector<KeyCode>{});  // no euro in code page 437
  // A US keyboard's keys give what they always gave: by place, the scan code
  // of each key is the one the US keyboard types its character with.
  const std::pair<SDL_Scancode, char> us[] = {
      {SDL_SCANCODE_A, 'a'},     {SDL_SCANCODE_Z, 'z'},          {SDL_SCANCODE_M, 'm'},
      {SDL_SCANCODE_1, '1'},     {SDL_SCANCODE_0, '0'},          {SDL_SCANCODE_MINUS, '-'},
      {SDL_SCANCODE_EQUALS, '='}, {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'},
      {SDL_SCANCODE_SEMICOLON, ';'}, {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_GRAVE, '`'},
      {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_COMMA, ','},    {SDL_SCANCODE_PERIOD, '.'},
      {SDL_SCANCODE_SLASH, '/'},  {SDL_SCANCODE_SPACE, ' '},
  };
  // Compares two separate lookups, one from the place and one from the character. For A both must
  // reach 0x1E.
  for (const auto& [place, character] : us)
    EXPECT_EQ(pc_scan(place), pc_keys::for_character(static_cast<uint8_t>(character)).scan) << character;
  // key_press supplies those codes instead, since they change with the modifiers: F1 is 0x3B, 0x54
  // with Shift and 0x68 with Alt.
  EXPECT_EQ(pc_scan(SDL_SCANCODE_F1), std::nullopt);  // F keys have codes of their own
}

// Settles the case where a right Alt press has both an Alt code and text following. Text equal to
// the key's own character means plain Alt; different text means that AltGr produced it.
TEST(Keys, RightAltIsAltGrOnlyWhenItsTextIsNotTheKeysOwn) {
  EXPECT_TRUE(is_altgr_text("@", SDLK_q));
  EXPECT_TRUE(is_altgr_text("\u00B5", SDLK_m));
  EXPECT_TRUE(is_altgr_text("[", SDLK_8));
  EXPECT_FALSE(is_altgr_text("q", SDLK_q));  // right Alt as Alt on a US layout
  // SDL names letter keys by their lower-case character, so the comparison has to ignore case, or
  // Shift or CapsLock would make right Alt+Q look like AltGr.
  EXPECT_FALSE(is_altgr_text("Q", SDLK_q));
  EXPECT_FALSE(is_altgr_text("8", SDLK_8));
}

// Without a place, text_keys finds the scan code from the character itself, and uses 0 where no US
// key types it.
TEST(Keys, TextBecomesCodePage437WithScanCodes) {
  // Ten characters go in and nine keys come out, as the euro sign is dropped without leaving a
  // gap.
  const std::vector<KeyCode> keys = text_keys("aZ1 é£½ü€\u263A");
  const std::vector<KeyCode> expected = {
      {'a', 0x1E}, {'Z', 0x2C}, {'1', 0x02}, {' ', 0x39},
      {0x82, 0}, {0x9C, 0}, {0xAB, 0}, {0x81, 0},  // é £ ½ ü: no key of the US keyboard
      {0x01, 0},                                   // ☺ is a glyph of code 1; € has none
  };
  EXPECT_EQ(keys, expected);
}

TEST(Keys, MalformedTextIsSkipped) {
  // The literal is split because a hex escape takes in every hex digit after it, so an unsplit
  // \xC3b would be one escape. C3 opens a two-byte UTF-8 sequence that b cannot continue, and FF
  // occurs nowhere in UTF-8. Only the bad bytes may go: the b after C3 must survive.
  const std::vector<KeyCode> keys = text_keys("a\xC3" "b\xFF" "c");
  const std::vector<KeyCode> expected = {{'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}};
  EXPECT_EQ(keys, expected);
}

TEST(Keys, PastedLinesAndTabs) {
  // Covers the three line endings: CR LF must make one Enter, not two, and a lone LF or CR makes
  // one each. The last CR ends the string, so looking ahead for an LF must cope with there being
  // no next character.
  const std::vector<KeyCode> keys = paste_keys("Hi\r\nA\tb\nc\r");
  // Ten bytes become nine keys, since only the CR LF pair merges. Enter and Tab carry the same
  // codes as the real keys in the first test, 13 with 0x1C and 9 with 0x0F.
  const std::vector<KeyCode> expected = {{'H', 0x23}, {'i', 0x17}, {13, 0x1C}, {'A', 0x1E}, {9, 0x0F},
                                         {'b', 0x30}, {13, 0x1C},  {'c', 0x2E}, {13, 0x1C}};
  EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace cga::window
