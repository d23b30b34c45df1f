// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/input_filter.h"

#include <algorithm>
#include <charconv>

namespace cga::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCtrlC = '\x03';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteFinish = "\x1b[201~";

std::vector<int> numbers(std::string_view text) {
  std::vector<int> out;
  while (!text.empty()) {
    const size_t end = std::min(text.find(';'), text.size());
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, value);
    (void)ptr;
    out.push_back(ec == std::errc() ? value : -1);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

// The control sequences that keys send: CSI with up to four numbers and a
// final byte of the cursor, editing or function keys (CSI 1;5A, CSI 15~,
// CSI 27;5;9~, CSI Z).
bool key_shaped(std::string_view params, char final_byte) {
  constexpr std::string_view kFinals = "ABCDEFHPQRSZ~u";
  if (kFinals.find(final_byte) == std::string_view::npos || params.size() > 12) return false;
  int separators = 0;
  for (const char c : params) {
    if (c == ';') ++separators;
    else if (c < '0' || c > '9') return false;
  }
  return separators <= 3;
}

// A whole UTF-8 sequence: not overlong, not a surrogate, not past U+10FFFF,
// and not a C1 control (U+0080 to U+009F).
bool valid_utf8(std::string_view bytes) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  char32_t cp = 0;
  if (bytes.size() == 2) cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
  else if (bytes.size() == 3) cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
  else if (bytes.size() == 4) cp = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
  else return false;
  const char32_t least = bytes.size() == 2 ? 0xA0 : bytes.size() == 3 ? 0x800 : 0x10000;
  return cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

bool TerminalReplies::sixel() const {
  return std::find(attribute_values.begin(), attribute_values.end(), 4) != attribute_values.end();
}

void InputFilter::feed(std::string_view bytes, Clock::time_point now, std::string& keys) {
  settle(now, keys);
  if (state_ == State::paste) keys += kPasteText;  // the paste goes on
  for (const char byte : bytes) {
    if (byte == kCtrlC) {
      // Never part of a sequence, nor of a paste (a paste whose end never
      // comes must not take Ctrl+C with it): whatever was held is given up.
      interrupt_ = true;
      if (state_ == State::escape) keys += kEscKey;
      if (state_ == State::paste) keys += std::string{kPasteText, kPasteEnd};
      state_ = State::ground;
      held_.clear();
      continue;
    }
    const auto u = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::paste:
        paste_byte(byte, keys);
        break;
      case State::ground:
        ground_byte(byte, keys);
        if (state_ != State::ground) held_since_ = now;
        break;
      case State::escape:
        if (byte == '[') {
          state_ = State::csi;
          held_ = "\x1b[";
        } else if (byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X') {
          state_ = State::string;
          held_.assign(1, byte);
        } else if (byte == kEsc) {
          keys += kEscKey;  // Esc, then perhaps a sequence
        } else if (byte == 'O') {
          state_ = State::ss3;
        } else if (u >= 0x80) {
          // Esc, then a character beyond ASCII: two keys.
          keys += kEscKey;
          state_ = State::ground;
          ground_byte(byte, keys);
        } else {
          // Alt+key: termkey reads the pair.
          keys += kEsc;
          keys += byte;
          state_ = State::ground;
        }
        break;
      case State::csi:
        if (u >= 0x40 && u <= 0x7E) {
          held_ += byte;
          finish_csi(byte, keys);
        } else if (u < 0x20 || u == 0x7F) {
          // A control byte cuts the sequence short: dropped, the byte taken anew.
          state_ = State::ground;
          held_.clear();
          ground_byte(byte, keys);
        } else {
          held_ += byte;
          if (held_.size() > kMaxSequence) {
            state_ = State::csi_overlong;
            held_.clear();
          }
        }
        break;
      case State::csi_overlong:
        if (u >= 0x40 && u <= 0x7E) state_ = State::ground;
        else if (u < 0x20 || u == 0x7F) {
          state_ = State::ground;
          ground_byte(byte, keys);
        }
        break;
      case State::ss3:
        // The keypad and F1-F4 in the application modes: Esc O and a letter.
        state_ = State::ground;
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
          keys += "\x1bO";
          keys += byte;
        } else if (u < 0x20 || u >= 0x7F) {
          ground_byte(byte, keys);  // Alt+O cut short: the byte anew
        }
        break;
      case State::string:
        if (byte == kEsc) state_ = State::string_escape;
        else if (byte == '\x07') finish_string();
        else if (u < 0x20) {  // CAN, SUB or any other control ends it unfinished
          state_ = State::ground;
          held_.clear();
          if (byte != '\x18' && byte != '\x1a') ground_byte(byte, keys);
        } else if (held_.size() < kMaxString) {
          held_ += byte;
        }
        break;
      case State::string_escape:
        if (byte == '\\') {
          finish_string();
        } else {
          // Not the string's terminator: the string is given up, and this
          // Esc starts whatever comes next.
          state_ = State::ground;
          held_.clear();
          state_ = State::escape;
          held_since_ = now;
          feed(std::string_view(&byte, 1), now, keys);  // the byte after that Esc, anew
        }
        break;
    }
  }
  if (state_ == State::paste) keys += kPasteText;  // this feed's chunk
}

void InputFilter::paste_byte(char byte, std::string& keys) {
  if (byte == kPasteFinish[paste_end_matched_]) {
    if (++paste_end_matched_ < kPasteFinish.size()) return;
    paste_end_matched_ = 0;
    keys += kPasteText;
    keys += kPasteEnd;
    state_ = State::ground;
    return;
  }
  // Not the end after all: what was held is text (its Esc dropped as every
  // control code in a paste is, but for line ends and tabs).
  if (paste_end_matched_ > 0) keys.append(kPasteFinish.substr(1, paste_end_matched_ - 1));
  paste_end_matched_ = 0;
  if (byte == kEsc) {
    paste_end_matched_ = 1;
    return;
  }
  const auto u = static_cast<unsigned char>(byte);
  if (u >= 0x20 || byte == '\r' || byte == '\n' || byte == '\t') {
    // Bytes that valid UTF-8 never holds cannot end the chunk early.
    if (byte != kPasteText && byte != kPasteEnd && byte != kEscKey) keys += byte;
  }
}

void InputFilter::ground_byte(char byte, std::string& keys) {
  const auto u = static_cast<unsigned char>(byte);
  if (utf8_needed_ > 0) {
    if (u >= 0x80 && u <= 0xBF) {
      utf8_ += byte;
      if (--utf8_needed_ == 0) {
        if (valid_utf8(utf8_)) keys += utf8_;
        utf8_.clear();
      }
      return;
    }
    utf8_.clear();  // cut short: dropped, and this byte taken anew
    utf8_needed_ = 0;
  }
  if (byte == kEsc) {
    state_ = State::escape;
    held_.clear();
  } else if (u < 0x80) {
    keys += byte;
  } else if (u >= 0xC2 && u <= 0xF4) {
    // Only whole, valid UTF-8 goes on: libtermkey reads a stray byte from
    // 0x80 to 0x9F as an 8-bit control, and has crashed on what followed.
    utf8_.assign(1, byte);
    utf8_needed_ = u <= 0xDF ? 1 : u <= 0xEF ? 2 : 3;
  }
}

void InputFilter::finish_csi(char final_byte, std::string& keys) {
  state_ = State::ground;
  const std::string_view params = std::string_view(held_).substr(2, held_.size() - 3);
  // Primary device attributes: CSI ? n ; n ... c. No key sends that.
  if (held_ == kPasteStart) {
    state_ = State::paste;
    paste_end_matched_ = 0;
    keys += kPasteText;
  } else if (final_byte == 'c' && !params.empty() && params[0] == '?') {
    replies_.attributes = true;
    replies_.attribute_values = numbers(params.substr(1));
  } else if (final_byte == 't' && !params.empty() && params[0] != '?') {
    // Window reports: CSI 6 ; height ; width t is the cell's size in pixels.
    const std::vector<int> n = numbers(params);
    if (n.size() == 3 && n[0] == 6 && n[1] > 0 && n[2] > 0) {
      replies_.cell_height = n[1];
      replies_.cell_width = n[2];
    }
  } else if (key_shaped(params, final_byte)) {
    keys += held_;
  }
  // Anything else (other reports, mouse reports, malformed sequences) is
  // dropped: no key sends it, and libtermkey is not to be trusted with it.
  held_.clear();
}

void InputFilter::finish_string() {
  state_ = State::ground;
  // The kitty graphics reply: APC G key=value,... ; OK
  if (!held_.empty() && held_[0] == '_' && held_.size() > 1 && held_[1] == 'G') {
    const size_t semicolon = held_.find(';');
    if (semicolon != std::string::npos && held_.compare(semicolon + 1, std::string::npos, "OK") == 0)
      replies_.kitty_graphics = true;
  }
  held_.clear();
}

void InputFilter::settle(Clock::time_point now, std::string& keys) {
  // A paste waits for its end however long it takes (a slow link pauses).
  if (state_ == State::ground || state_ == State::paste || now - held_since_ < kPause) return;
  // A lone Esc is the Esc key. A sequence cut short (Alt+[ gives one too)
  // is dropped: libtermkey, forced to read one, has crashed on it.
  if (state_ == State::escape) keys += kEscKey;
  if (state_ == State::ss3) keys += "\x1bO";  // Alt+O
  state_ = State::ground;
  held_.clear();
}

std::optional<InputFilter::Clock::time_point> InputFilter::settle_at() const {
  if (state_ == State::ground || state_ == State::paste) return std::nullopt;
  return held_since_ + kPause;
}

bool InputFilter::take_interrupt() {
  const bool out = interrupt_;
  interrupt_ = false;
  return out;
}

}  // namespace cga::terminal
