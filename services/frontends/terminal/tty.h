// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal taken over for the run and given back afterwards.
#pragma once

#include <termios.h>

#include <chrono>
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

  // Output never blocks the run: what the terminal cannot take yet waits
  // here, in order, and goes out as it reads (flush). A slow link (SSH at a
  // few hundred kB/s) so never holds up the keys, Ctrl+C above all.
  void write(std::string_view bytes);
  void flush();
  // Bytes written and not yet taken by the terminal's side.
  size_t queued() const { return queue_.size(); }
  // Waits at most `limit` for the queue to go out, or until `give_up`
  // says so; whether it has gone out.
  bool drain(std::chrono::milliseconds limit, bool (*give_up)() = nullptr);
  // Raw modes and the alternate screen again, after a stop and continue.
  void take_back();
  // Columns and rows, and the cell's pixels where the terminal tells them (else 0).
  TerminalSize size() const;
  // The normal screen and the modes as they were; idempotent. What is still
  // queued is dropped (a string cut short is ended first, so the restoring
  // sequences are not read as part of an image).
  void leave();
  bool active() const { return active_; }

 private:
  // Writes in the order given, blocking (the sequences that give the
  // terminal back).
  void write_now(std::string_view bytes) const;

  int fd_;
  int out_fd_ = -1;  // the same terminal opened anew without blocking; fd_ where that fails
  std::string queue_;
  termios saved_{};
  termios raw_{};
  std::string restore_;
  bool active_ = false;
};

}  // namespace cga::terminal
