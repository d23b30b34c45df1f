// SPDX-License-Identifier: GPL-2.0-or-later
// Reads keys from the terminal without ever blocking, through libtermkey.
// The bytes pass the input filter first, which tells a lone Esc from the
// start of a key's escape sequence by waiting a short time for the rest,
// so the terminal's replies never become keys and no byte stream, however
// long or malformed, can stop the keys after it (Ctrl+C above all).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/input_filter.h"
#include "frontends/terminal/keys.h"

namespace cga::terminal {

class KeyReader {
 public:
  using Clock = std::chrono::steady_clock;
  // What one take reads from the terminal at most: a burst longer than this
  // is taken over several calls, each of bounded time.
  static constexpr size_t kReadChunk = 4096;

  // Keys from the terminal at `fd`, whose modes the caller has set.
  explicit KeyReader(int fd);
  // Keys from bytes handed to `push`, read as from an xterm.
  KeyReader();
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  void push(std::string_view bytes, Clock::time_point now = Clock::now());
  // The keys complete by `now`; `readable` says that the terminal has bytes
  // waiting. A partial sequence waits until its time runs out, then counts
  // as the keys typed (a lone Esc). A paste's text comes as the keys that
  // type it, `pasted`; so do the keys of a burst (more than one key read at
  // once: a paste from a terminal without bracketed paste, say).
  std::vector<KeyAction> take(bool readable, Clock::time_point now = Clock::now());
  // Reads what the terminal has sent, without decoding keys (the replies
  // to the front-end's questions at start are taken out on the way).
  void read_available(Clock::time_point now = Clock::now());
  // When a partial sequence will be decided, if one waits.
  std::optional<Clock::time_point> decide_at() const;
  // The terminal has closed (end of input).
  bool closed() const { return closed_; }
  const TerminalReplies& replies() const { return filter_.replies(); }

 private:
  TermKey* termkey_ = nullptr;
  int fd_ = -1;
  InputFilter filter_;
  std::string pending_;  // key bytes not yet given to libtermkey
  std::string paste_;    // a paste's text not yet typed: a character cut short, or a CR that may have its LF
  bool closed_ = false;
};

}  // namespace cga::terminal
