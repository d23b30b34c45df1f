// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace cga::terminal {

namespace {

// Alternate screen, auto-wrap off (a glyph in the last column must never
// scroll the screen), cursor hidden, bracketed paste (a paste is told from
// typing, and typed whole at the PC's pace), screen cleared.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[0m\x1b[2J";
// Colours reset, auto-wrap and the cursor back in their usual shape, no
// bracketed paste, the normal screen, and the cursor and keypad keys out of
// the application mode that libtermkey asks for.
constexpr std::string_view kLeave = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?2004l\x1b[?1049l\x1b[?1l\x1b>";

}  // namespace

Tty::Tty(int fd) : fd_(fd), restore_(kLeave) {
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) throw std::runtime_error("the terminal front-end needs a terminal");
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSAFLUSH, &raw_) != 0) throw std::runtime_error("cannot set the terminal's modes");
  active_ = true;
  // A description of its own, so that not blocking on it changes nothing
  // for the shell's stdin and stdout, nor for the signal handlers' writes.
  if (const char* name = ttyname(fd_); name != nullptr) out_fd_ = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  write_now(kEnter);
}

void Tty::take_back() {
  if (!active_) return;
  tcsetattr(fd_, TCSADRAIN, &raw_);
  queue_.clear();  // the screen is drawn anew
  write_now(kEnter);
}

Tty::~Tty() {
  leave();
  if (out_fd_ >= 0) close(out_fd_);
}

void Tty::write_now(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone (hang-up): nothing more to show
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Tty::write(std::string_view bytes) {
  if (out_fd_ < 0 || !active_) {  // given back: the last screen goes out whole
    write_now(bytes);
    return;
  }
  queue_.append(bytes);
  flush();
}

void Tty::flush() {
  size_t sent = 0;
  while (sent < queue_.size()) {
    const ssize_t n = ::write(out_fd_, queue_.data() + sent, queue_.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {  // the terminal has gone (hang-up): nothing more to show
      sent = queue_.size();
      break;
    }
    sent += static_cast<size_t>(n);
  }
  queue_.erase(0, sent);
}

bool Tty::drain(std::chrono::milliseconds limit, bool (*give_up)()) {
  const auto until = std::chrono::steady_clock::now() + limit;
  flush();
  while (!queue_.empty()) {
    if (give_up != nullptr && give_up()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    flush();
  }
  return true;
}

TerminalSize Tty::size() const {
  TerminalSize out;
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    out.columns = ws.ws_col;
    out.rows = ws.ws_row;
    if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
      out.cell_width = ws.ws_xpixel / ws.ws_col;
      out.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  }
  return out;
}

void Tty::leave() {
  if (!active_) return;
  active_ = false;
  // ST ends a sixel or kitty image cut short; anywhere else it does nothing.
  if (!queue_.empty()) write_now("\x1b\\");
  queue_.clear();
  write_now(restore_);
  tcsetattr(fd_, TCSADRAIN, &saved_);
}

}  // namespace cga::terminal
