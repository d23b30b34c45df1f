#include "frontends/terminal/terminal_frontend.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "display/display.h"
#include "frontends/terminal/signals.h"
#include "frontends/terminal/text_cells.h"
#include "runner/dumps.h"

namespace cga::terminal {

namespace {

// Text and symbols are cheap to diff and are looked at 30 times a second;
// a sixel or kitty image is sent whole, so at most 10 times a second.
constexpr auto kCellRedraw = std::chrono::milliseconds(33);
constexpr auto kImageRedraw = std::chrono::milliseconds(100);
constexpr uint32_t kNoticeFg = 0xFFFF55;
constexpr uint32_t kNoticeBg = 0x000000;

// Whether the terminal has bytes waiting, waiting at most `timeout`.
bool wait_readable(int fd, std::chrono::nanoseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  timespec ts{static_cast<time_t>(timeout.count() / 1000000000), static_cast<long>(timeout.count() % 1000000000)};
  return ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

}  // namespace

TerminalFrontend::TerminalFrontend(const Options& options, const std::string& title)
    : options_(options),
      title_(printable(title)),
      tty_(STDOUT_FILENO),
      keys_(STDIN_FILENO),
      picture_(choose_graphics(options.terminal_graphics)),
      pacer_(options.speed),
      size_(tty_.size()) {
  // The title goes on the window, the one before it is kept on the
  // terminal's title stack; kitty images are deleted on the way out.
  std::string restore = tty_.restore_sequence();
  if (picture_.mode() == GraphicsMode::kitty) restore = "\x1b_Ga=d\x1b\\" + restore;
  restore += "\x1b[23;0t";
  tty_.set_restore_sequence(restore);
  tty_.write("\x1b[22;0t\x1b]2;" + title_ + "\x07");
  signals::install({tty_.fd(), tty_.saved_modes(), tty_.restore_sequence(), stderr_.saved_fd(), stderr_.caught_fd()});
}

TerminalFrontend::~TerminalFrontend() {
  tty_.leave();
  signals::uninstall();
  stderr_.release();
}

void TerminalFrontend::check_signals() {
  if (const int signo = signals::take_stop(); signo != 0) throw RunStopped{RunStopped::Reason::signal, signo};
  if (signals::take_resize()) {
    size_ = tty_.size();
    painter_.forget();
    image_shown_ = false;
    last_draw_ = {};
    drawn_phase_ = ~uint64_t{0};
  }
}

void TerminalFrontend::read_keys(Machine& machine, bool readable) {
  for (const KeyAction& action : keys_.take(readable)) {
    switch (action.kind) {
      case KeyAction::Kind::key: machine.press_key(action.key); break;
      case KeyAction::Kind::stop: throw RunStopped{RunStopped::Reason::signal, SIGINT};
      case KeyAction::Kind::screenshot: screenshot(machine); break;
      case KeyAction::Kind::none: break;
    }
  }
  if (keys_.closed()) throw RunStopped{RunStopped::Reason::signal, SIGHUP};
}

void TerminalFrontend::on_time(Machine& machine) {
  check_signals();
  read_keys(machine, wait_readable(STDIN_FILENO, std::chrono::nanoseconds::zero()));
  const auto now = Clock::now();
  if (now - last_draw_ >= (image_shown_ ? kImageRedraw : kCellRedraw)) {
    redraw(machine);
    last_draw_ = now;
  }
  sleep_while_ahead(machine);
}

void TerminalFrontend::sleep_while_ahead(Machine& machine) {
  for (;;) {
    const auto now = Clock::now();
    auto wait = pacer_.wait(machine.now_us(), now);
    if (wait <= Clock::duration::zero()) return;
    // A lone Esc is decided when its time is up, even in a long sleep.
    if (const auto decide = keys_.decide_at(); decide && *decide - now < wait)
      wait = std::max(Clock::duration::zero(), *decide - now);
    const bool readable = wait_readable(STDIN_FILENO, wait);
    check_signals();
    read_keys(machine, readable);
  }
}

void TerminalFrontend::redraw(const Machine& machine) {
  const VideoAdapter& video = machine.video();
  // Nothing is done while the screen stays as it is: the adapter's state,
  // and the blink phase where something blinks (text attributes every 16
  // frames; the cursor drawn into a picture every 8).
  const uint64_t frame = machine.frame_count();
  const uint64_t phase = video.graphics() ? 0 : standard_text_screen(video) ? frame / kBlinkFrames : frame / kCursorBlinkFrames;
  if (phase == drawn_phase_ && same_picture(video, drawn_video_)) return;
  drawn_phase_ = phase;
  drawn_video_ = video;
  const Layout layout = plan_layout(standard_text_screen(video), size_.columns, size_.rows);
  if (layout.text) {
    if (image_shown_) painter_.forget();  // the next paint clears the image away
    image_shown_ = false;
    shown_image_.clear();
    TextView view = text_view(video, machine.frame_count());
    tty_.write(painter_.paint(view.grid, view.cursor));
    shown_cells_ = std::move(view.grid);
    return;
  }
  render(video, machine.frame_count(), frame_);
  draw_picture(machine, layout);
}

void TerminalFrontend::draw_picture(const Machine& machine, const Layout& layout) {
  (void)machine;
  const bool same = frame_ == pictured_frame_ && layout.picture_columns == pictured_columns_ &&
                    layout.picture_rows == pictured_rows_;
  const int width = std::max(layout.picture_columns, static_cast<int>(layout.notice.size()));
  if (picture_.mode() == GraphicsMode::symbols) {
    if (!same && layout.picture_columns > 0)
      pictured_cells_ = picture_.symbols(frame_, layout.picture_columns, layout.picture_rows);
    Grid cells(width, layout.picture_row + layout.picture_rows);
    cells.put_text(0, 0, layout.notice, kNoticeFg, kNoticeBg);
    if (layout.picture_columns > 0) cells.place(pictured_cells_, layout.picture_row, 0);
    tty_.write(painter_.paint(cells, CursorPlace{}));
    shown_cells_ = std::move(cells);
  } else if (!same || !image_shown_) {
    // The notice in cells; the image is drawn at the cursor below it.
    Grid cells(std::max(width, 1), std::max(layout.picture_row, 1));
    cells.put_text(0, 0, layout.notice, kNoticeFg, kNoticeBg);
    if (!image_shown_) painter_.forget();
    std::string out = painter_.paint(cells, CursorPlace{});
    shown_image_ = layout.picture_columns > 0 ? picture_.image(frame_, layout.picture_columns, layout.picture_rows,
                                                              size_.cell_width, size_.cell_height)
                                              : std::string();
    if (picture_.mode() == GraphicsMode::kitty) out += "\x1b_Ga=d\x1b\\";
    out += "\x1b[?25l\x1b[" + std::to_string(layout.picture_row + 1) + ";1H";
    out += shown_image_;
    tty_.write(out);
    shown_cells_ = std::move(cells);
    image_shown_ = true;
  }
  pictured_frame_ = frame_;
  pictured_columns_ = layout.picture_columns;
  pictured_rows_ = layout.picture_rows;
}

void TerminalFrontend::screenshot(const Machine& machine) {
  const std::string name = command_name(title_);
  try {
    std::cerr << name << ": screenshot " << write_numbered_screenshot(options_.out_dir, name, machine) << "\n";
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
  }
}

void TerminalFrontend::at_end(Machine& machine, const RunEnd& end) {
  (void)end;  // the runner reports a failure; its line is on stderr, shown below the screen
  if (!tty_.active()) return;
  redraw(machine);
  tty_.leave();
  signals::uninstall();
  // The last screen stays in the terminal, and the shell's prompt comes below it.
  std::string out = grid_lines(shown_cells_);
  if (image_shown_ && !shown_image_.empty()) out += shown_image_ + "\r\n";
  tty_.write(out);
  stderr_.release();
}

}  // namespace cga::terminal

namespace cga {

bool terminal_frontend_available() {
  const char* term = std::getenv("TERM");
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
         std::string(term) != "dumb";
}

std::unique_ptr<Frontend> make_terminal_frontend(const Options& options, const std::string& title) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("the terminal front-end needs a terminal on stdin and stdout");
  return std::make_unique<terminal::TerminalFrontend>(options, title);
}

}  // namespace cga
