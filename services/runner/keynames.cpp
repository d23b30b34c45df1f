// Key names of the script and the PC's two-byte key codes (facts sheet §7).
#include <array>
#include <cctype>
#include <map>

#include "runner/script.h"

namespace cga {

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

const std::map<std::string, KeyCode>& named_keys() {
  static const std::map<std::string, KeyCode> keys = [] {
    std::map<std::string, KeyCode> k = {
        {"SPACE", {32, 0x39}}, {"ENTER", {13, 0x1C}},    {"ESC", {27, 0x01}},   {"TAB", {9, 0x0F}},
        {"BACKSPACE", {8, 0x0E}}, {"UP", {0, 0x48}},     {"DOWN", {0, 0x50}},   {"LEFT", {0, 0x4B}},
        {"RIGHT", {0, 0x4D}},  {"HOME", {0, 0x47}},      {"END", {0, 0x4F}},    {"PGUP", {0, 0x49}},
        {"PGDN", {0, 0x51}},   {"INS", {0, 0x52}},       {"DEL", {0, 0x53}},
    };
    for (int i = 0; i < 10; ++i) k["F" + std::to_string(i + 1)] = {0, static_cast<uint8_t>(0x3B + i)};
    for (char c = 'A'; c <= 'Z'; ++c) {
      const uint8_t scan = kAsciiScan[static_cast<size_t>(c - 32)];
      k[std::string("CTRL-") + c] = {static_cast<uint8_t>(c - 'A' + 1), scan};
      k[std::string("ALT-") + c] = {0, scan};
    }
    // Alt with the digit row: 1 is 78 up to 9 at 80, then 0 at 81.
    for (int d = 0; d <= 9; ++d) k["ALT-" + std::to_string(d)] = {0, static_cast<uint8_t>(d == 0 ? 0x81 : 0x77 + d)};
    return k;
  }();
  return keys;
}

}  // namespace

KeyCode key_for_character(uint8_t character) {
  if (character >= 32 && character <= 126) return {character, kAsciiScan[character - 32]};
  // Characters beyond ASCII are typed with Alt and the keypad: no scan code.
  return {character, 0};
}

bool key_by_name(const std::string& name, KeyCode& out) {
  if (name.size() == 1) {
    const auto c = static_cast<uint8_t>(name[0]);
    if (c < 33 || c > 126) return false;
    out = key_for_character(c);
    return true;
  }
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto& keys = named_keys();
  const auto it = keys.find(upper);
  if (it == keys.end()) return false;
  out = it->second;
  return true;
}

}  // namespace cga
