#include "frontends/terminal/input_filter.h"

#include <algorithm>
#include <charconv>

namespace cga::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCtrlC = '\x03';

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

}  // namespace

bool TerminalReplies::sixel() const {
  return std::find(attribute_values.begin(), attribute_values.end(), 4) != attribute_values.end();
}

void InputFilter::feed(std::string_view bytes, Clock::time_point now, std::string& keys) {
  settle(now, keys);
  for (const char byte : bytes) {
    if (byte == kCtrlC) {
      // Never part of a sequence: whatever was held is given up.
      interrupt_ = true;
      if (state_ == State::escape) keys += kEsc;
      state_ = State::ground;
      held_.clear();
      continue;
    }
    const auto u = static_cast<unsigned char>(byte);
    switch (state_) {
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
          keys += kEsc;  // Esc, then perhaps a sequence
        } else {
          // Alt+key, or an SS3 sequence (Esc O x): termkey reads those.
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
}

void InputFilter::ground_byte(char byte, std::string& keys) {
  if (byte == kEsc) {
    state_ = State::escape;
    held_.clear();
  } else {
    keys += byte;
  }
}

void InputFilter::finish_csi(char final_byte, std::string& keys) {
  state_ = State::ground;
  const std::string_view params = std::string_view(held_).substr(2, held_.size() - 3);
  // Primary device attributes: CSI ? n ; n ... c. No key sends that.
  if (final_byte == 'c' && !params.empty() && params[0] == '?') {
    replies_.attributes = true;
    replies_.attribute_values = numbers(params.substr(1));
  } else if (final_byte == 't' && !params.empty() && params[0] != '?') {
    // Window reports: CSI 6 ; height ; width t is the cell's size in pixels.
    const std::vector<int> n = numbers(params);
    if (n.size() == 3 && n[0] == 6 && n[1] > 0 && n[2] > 0) {
      replies_.cell_height = n[1];
      replies_.cell_width = n[2];
    }
  } else if (final_byte == 'c' || final_byte == 't' || final_byte == 'y' || final_byte == 'n') {
    // Other reports (secondary attributes, modes, status): no key sends these either.
  } else {
    keys += held_;
  }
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
  if (state_ == State::ground || now - held_since_ < kPause) return;
  switch (state_) {
    case State::escape: keys += kEsc; break;
    case State::csi: keys += held_; break;
    default: break;  // an overlong sequence or a string: dropped
  }
  state_ = State::ground;
  held_.clear();
}

std::optional<InputFilter::Clock::time_point> InputFilter::settle_at() const {
  if (state_ == State::ground) return std::nullopt;
  return held_since_ + kPause;
}

bool InputFilter::take_interrupt() {
  const bool out = interrupt_;
  interrupt_ = false;
  return out;
}

}  // namespace cga::terminal
