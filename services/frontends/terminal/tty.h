// The terminal taken over for the run and given back afterwards.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "frontends/terminal/layout.h"

namespace cga::terminal {


class Tty {
 public:
  // Raw keys (no echo, no line editing, no signals from Ctrl+C or Ctrl+Z,
  // no flow control), the alternate screen, no auto-wrap, cursor hidden.
  // Throws std::runtime_error when `fd` is not a terminal.
  explicit Tty(int fd);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  int fd() const { return fd_; }
  const termios& saved_modes() const { return saved_; }
  // What puts the screen back; also what a signal handler writes.
  const std::string& restore_sequence() const { return restore_; }
  void set_restore_sequence(std::string sequence) { restore_ = std::move(sequence); }

  void write(std::string_view bytes) const;
  // Raw modes and the alternate screen again, after a stop and continue.
  void take_back();
  // Columns and rows, and the cell's pixels where the terminal tells them (else 0).
  TerminalSize size() const;
  // The normal screen and the modes as they were; idempotent.
  void leave();
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  termios raw_{};
  std::string restore_;
  bool active_ = false;
};

}  // namespace cga::terminal
