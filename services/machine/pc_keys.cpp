// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/pc_keys.h"

#include <array>
#include <cctype>

namespace cga::pc_keys {

namespace {

// Scan codes of the US keyboard for the printable ASCII characters, by
// position from the space (32) to the tilde (126).
constexpr std::array<uint8_t, 95> kAsciiScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {|}~
};

// Folding to lower case gives both cases of a letter the same scan code: 'A' becomes 'a' (97),
// index 65, scan 1E hex. The argument must be an ASCII letter, as the index is not checked here;
// the cast keeps a negative char out of tolower.
uint8_t letter_scan(char letter) {
  return kAsciiScan[static_cast<size_t>(std::tolower(static_cast<unsigned char>(letter)) - 32)];
}

}  // namespace

KeyCode for_character(uint8_t character) {
  if (character >= 32 && character <= 126) return {character, kAsciiScan[character - 32]};
  return {character, 0};
}

KeyCode function_key(int number, Held held) {
  // Each state has ten consecutive codes, so `number` must be 1 to 10: Shift+F10 is 54 + 9 = 5D
  // hex, right below Ctrl+F1 at 5E.
  const auto n = static_cast<uint8_t>(number - 1);
  switch (held) {
    case Held::alt: return {0, static_cast<uint8_t>(0x68 + n)};
    case Held::ctrl: return {0, static_cast<uint8_t>(0x5E + n)};
    case Held::shift: return {0, static_cast<uint8_t>(0x54 + n)};
    case Held::none: break;
  }
  return {0, static_cast<uint8_t>(0x3B + n)};
}

std::optional<KeyCode> editing(Editing key, bool ctrl) {
  struct Codes {
    uint8_t scan;
    uint8_t ctrl_scan;  // 0: none on the PC/XT
  };
  static constexpr std::array<Codes, 10> kCodes = {{
      {0x47, 0x77}, {0x48, 0}, {0x49, 0x84}, {0x4B, 0x73}, {0x4D, 0x74},
      {0x4F, 0x75}, {0x50, 0}, {0x51, 0x76}, {0x52, 0},    {0x53, 0},
  }};
  // The rows of kCodes stand in the order of the Editing enumerators, so the two must change
  // together: `left` is 3 and picks {4B, 73}.
  const Codes& codes = kCodes[static_cast<size_t>(key)];
  if (!ctrl) return KeyCode{0, codes.scan};
  if (codes.ctrl_scan == 0) return std::nullopt;
  return KeyCode{0, codes.ctrl_scan};
}

KeyCode ctrl_letter(char letter) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  // The letters map to the control characters 1 to 26 and keep their own scan code: 'c' or 'C'
  // gives character 3 with scan 2E hex.
  return {static_cast<uint8_t>(lower - 'a' + 1), letter_scan(letter)};
}

KeyCode alt_letter(char letter) { return {0, letter_scan(letter)}; }

// The digit row with Alt: 1 is 78 up to 9 at 80, then 0 at 81.
KeyCode alt_digit(int digit) { return {0, static_cast<uint8_t>(digit == 0 ? 0x81 : 0x77 + digit)}; }

std::optional<KeyCode> ctrl_symbol(char key) {
  switch (key) {
    case '[': return KeyCode{0x1B, 0x1A};
    case '\\': return KeyCode{0x1C, 0x2B};
    case ']': return KeyCode{0x1D, 0x1B};
    case '6': return KeyCode{0x1E, 0x07};
    case '-': return KeyCode{0x1F, 0x0C};
    // Character 0 is a real key here, told from "no key" by the optional having a value, so
    // callers must test the optional and not the character.
    case '2': return KeyCode{0x00, 0x03};
    default: return std::nullopt;
  }
}

std::optional<KeyCode> alt_symbol(char key) {
  // These two carry on the run of alt_digit, whose last code is 81 hex for the 0 key.
  if (key == '-') return KeyCode{0, 0x82};
  if (key == '=') return KeyCode{0, 0x83};
  return std::nullopt;
}

}  // namespace cga::pc_keys
