// Reads keys from the terminal without ever blocking, through libtermkey:
// it tells a lone Esc from the start of a key's escape sequence by waiting
// termkey's short time for the rest to arrive.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "frontends/terminal/keys.h"

namespace cga::terminal {

class KeyReader {
 public:
  using Clock = std::chrono::steady_clock;

  // Keys from the terminal at `fd`, whose modes the caller has set.
  explicit KeyReader(int fd);
  // Keys from bytes handed to `push`, read as from an xterm.
  KeyReader();
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  void push(std::string_view bytes);
  // The keys complete by `now`; `readable` says that the terminal has bytes
  // waiting. A partial sequence waits until its time runs out, then counts
  // as the keys typed (a lone Esc).
  std::vector<KeyAction> take(bool readable, Clock::time_point now = Clock::now());
  // When a partial sequence will be decided, if one waits.
  std::optional<Clock::time_point> decide_at() const { return decide_at_; }
  // The terminal has closed (end of input).
  bool closed() const { return closed_; }

 private:
  TermKey* termkey_ = nullptr;
  std::optional<Clock::time_point> decide_at_;
  bool closed_ = false;
};

}  // namespace cga::terminal
