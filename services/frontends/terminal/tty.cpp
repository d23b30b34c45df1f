#include "frontends/terminal/tty.h"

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
  write(kEnter);
}

void Tty::take_back() {
  if (!active_) return;
  tcsetattr(fd_, TCSADRAIN, &raw_);
  write(kEnter);
}

Tty::~Tty() { leave(); }

void Tty::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone (hang-up): nothing more to show
    bytes.remove_prefix(static_cast<size_t>(n));
  }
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
  write(restore_);
  tcsetattr(fd_, TCSADRAIN, &saved_);
}

}  // namespace cga::terminal
