// SPDX-License-Identifier: GPL-2.0-or-later
// The key names of the script.
#include <cctype>
#include <map>
#include <string>

#include "machine/pc_keys.h"
#include "runner/script.h"

namespace cga {

namespace {

using pc_keys::Editing;

// The keys with a name of their own; then F1 to F10, CTRL- and ALT- with a
// letter, ALT- with a digit.
const std::pair<const char*, KeyCode> kPlainKeys[] = {
    {"SPACE", pc_keys::space}, {"ENTER", pc_keys::enter},        {"ESC", pc_keys::escape},
    {"TAB", pc_keys::tab},     {"BACKSPACE", pc_keys::backspace},
};
const std::pair<const char*, Editing> kEditingKeys[] = {
    {"HOME", Editing::home}, {"UP", Editing::up},     {"PGUP", Editing::page_up}, {"LEFT", Editing::left},
    {"RIGHT", Editing::right}, {"END", Editing::end}, {"DOWN", Editing::down},    {"PGDN", Editing::page_down},
    {"INS", Editing::insert},  {"DEL", Editing::del},
};

// Every name, in the order of their names: what a recording writes (only
// its writer needs the table).
const std::map<std::string, KeyCode>& named_keys() {
  static const std::map<std::string, KeyCode> keys = [] {
    std::map<std::string, KeyCode> k(std::begin(kPlainKeys), std::end(kPlainKeys));
    for (const auto& [name, key] : kEditingKeys) k[name] = *pc_keys::editing(key, false);
    for (int n = 1; n <= 10; ++n) k["F" + std::to_string(n)] = pc_keys::function_key(n, pc_keys::Held::none);
    for (char c = 'A'; c <= 'Z'; ++c) {
      k[std::string("CTRL-") + c] = pc_keys::ctrl_letter(c);
      k[std::string("ALT-") + c] = pc_keys::alt_letter(c);
    }
    for (int d = 0; d <= 9; ++d) k["ALT-" + std::to_string(d)] = pc_keys::alt_digit(d);
    return k;
  }();
  return keys;
}

// A name in capitals, read by its form: a script's keys cost no table.
bool key_by_upper_name(const std::string& name, KeyCode& out) {
  if (name.size() == 6 && name.compare(0, 5, "CTRL-") == 0 && name[5] >= 'A' && name[5] <= 'Z') {
    out = pc_keys::ctrl_letter(name[5]);
    return true;
  }
  if (name.size() == 5 && name.compare(0, 4, "ALT-") == 0) {
    const char c = name[4];
    if (c >= 'A' && c <= 'Z') out = pc_keys::alt_letter(c);
    else if (c >= '0' && c <= '9') out = pc_keys::alt_digit(c - '0');
    else return false;
    return true;
  }
  if (name == "F10" || (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9')) {
    out = pc_keys::function_key(name == "F10" ? 10 : name[1] - '0', pc_keys::Held::none);
    return true;
  }
  for (const auto& [plain, key] : kPlainKeys) {
    if (name == plain) {
      out = key;
      return true;
    }
  }
  for (const auto& [editing, key] : kEditingKeys) {
    if (name == editing) {
      out = *pc_keys::editing(key, false);
      return true;
    }
  }
  return false;
}

}  // namespace

bool key_by_name(const std::string& name, KeyCode& out) {
  if (name.size() == 1) {
    const auto c = static_cast<uint8_t>(name[0]);
    if (c < 33 || c > 126) return false;
    out = pc_keys::for_character(c);
    return true;
  }
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key_by_upper_name(upper, out);
}

std::string key_words(KeyCode key) {
  // A printable character is its own name when the key is the one that
  // types it; the same character with another scan code (the keypad's) is
  // not, and is written as codes.
  if (key.character >= 33 && key.character <= 126 && pc_keys::for_character(key.character) == key)
    return std::string(1, static_cast<char>(key.character));
  for (const auto& [name, code] : named_keys())
    if (code == key) return name;
  return "code " + std::to_string(key.character) + " " + std::to_string(key.scan);
}

}  // namespace cga
