// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/terminal_frontend.h"

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "display/display.h"
#include "frontends/terminal/graphics_words.h"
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
constexpr auto kMessageTime = std::chrono::seconds(3);

// Whether the terminal has bytes waiting, waiting at most `timeout`.
bool wait_readable(int fd, std::chrono::nanoseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  timespec ts{static_cast<time_t>(timeout.count() / 1000000000), static_cast<long>(timeout.count() % 1000000000)};
  return ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// The rows from the first to the last that show anything: the blank rows
// around a centred picture do not go into the normal screen.
Grid trimmed(const Grid& grid) {
  const auto blank_row = [&](int row) {
    for (int c = 0; c < grid.width(); ++c) {
      const Cell& cell = grid.at(row, c);
      if (cell.bg != 0 || (cell.glyph != U' ' && cell.glyph != 0)) return false;
    }
    return true;
  };
  int top = 0, bottom = grid.height();
  while (top < bottom && blank_row(top)) ++top;
  while (bottom > top && blank_row(bottom - 1)) --bottom;
  Grid out(grid.width(), bottom - top);
  for (int r = top; r < bottom; ++r)
    for (int c = 0; c < grid.width(); ++c) out.at(r - top, c) = grid.at(r, c);
  return out;
}

std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

}  // namespace

namespace {

// The terminal's cell size, asked at start where TIOCGWINSZ has no pixels;
// what a terminal that tells neither gets: cells twice as tall as wide.
constexpr auto kAskTime = std::chrono::milliseconds(200);

}  // namespace

void Bell::on_tone(const Tone& tone) {
  // A burst of tones rings once or twice; what is far behind is not kept.
  if (starts_.size() >= 8) starts_.pop_front();
  starts_.push_back(tone.start_us);
}

// Over SSH the computer that runs the program is not the one in front of
// the person: its speakers, if it has any, are in another room. There the
// terminal's bell is the sound, unless the audio device is asked for.
bool play_on_this_computer(const std::string& option) {
  if (option == "bell") return false;
  if (option == "audio") return true;
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return !set("SSH_CONNECTION") && !set("SSH_TTY");
}

bool Bell::due(uint64_t now_us, Clock::time_point now) {
  bool ring = false;
  while (!starts_.empty() && starts_.front() <= now_us) {
    starts_.pop_front();
    ring = true;
  }
  if (!ring || now - last_ring_ < kMinGap) return false;
  last_ring_ = now;
  return true;
}

TerminalFrontend::TerminalFrontend(const Options& options, const std::string& title)
    : options_(options),
      title_(printable(title)),
      tty_(STDOUT_FILENO),
      keys_(STDIN_FILENO),
      pacer_(options.speed),
      size_(tty_.size()) {
  ask_terminal();
  // DEC double-width lines: xterm draws them (it says so in its own
  // variable); tmux and screen inside it do not, and no terminal tells.
  size_.double_width_lines = std::getenv("XTERM_VERSION") != nullptr && std::getenv("TMUX") == nullptr &&
                             std::getenv("STY") == nullptr;
  const GraphicsChoice choice = choose_graphics(options.terminal_graphics, keys_.replies());
  graphics_notice_ = choice.notice;
  picture_ = std::make_unique<Picture>(choice.mode);
  size_.last_row_free = choice.mode != GraphicsMode::symbols;
  colours_ = terminal_colours(options.terminal_colors, tty_.fd());
  painter_.set_depth(colours_);
  // The title goes on the window, the one before it is kept on the
  // terminal's title stack; kitty images are deleted on the way out.
  std::string restore = tty_.restore_sequence();
  if (picture_->mode() == GraphicsMode::kitty) restore = "\x1b_Ga=d\x1b\\" + restore;
  // First an ST: a signal can come while an image is half written, and
  // without it the rest would be read as part of the image.
  if (picture_->mode() != GraphicsMode::symbols) restore = "\x1b\\" + restore;
  restore += "\x1b[23;0t";
  tty_.set_restore_sequence(restore);
  tty_.write("\x1b[22;0t\x1b]2;" + title_ + "\x07");
  signals::install({tty_.fd(), tty_.saved_modes(), tty_.restore_sequence(), stderr_.saved_fd(), stderr_.caught_fd()});
  if (!options.mute) {
    // SDL's dummy driver opens and plays nothing: as good as no device.
    // SDL takes it only when asked for by name, so the name is enough, and
    // costs nothing (opening and closing it would hold up the start).
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const bool dummy = driver != nullptr && strcasecmp(driver, "dummy") == 0;
    if (!dummy && play_on_this_computer(options.terminal_sound)) sound_ = audio::Sound::open(command_name(title_));
    bell_on_ = sound_ == nullptr;
  }
}

TerminalFrontend::~TerminalFrontend() {
  tty_.leave();
  signals::uninstall();
  stderr_.release();
}

// Once, before any key is read: the primary device attributes (4 means
// sixel), the kitty graphics query and the cell's size in pixels. Terminals
// answer in order, so the attributes' reply, asked last, says that the
// others have come if they will. A terminal that answers late or never costs
// at most kAskTime; a late reply is taken out of the keys when it comes.
void TerminalFrontend::ask_terminal() {
  tty_.write("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c");
  const auto until = Clock::now() + kAskTime;
  for (auto now = Clock::now(); !keys_.replies().attributes && now < until; now = Clock::now()) {
    if (wait_readable(STDIN_FILENO, until - now)) keys_.read_available(now);
    if (keys_.closed()) break;
  }
  if (size_.cell_width == 0 && keys_.replies().cell_width > 0) {
    size_.cell_width = keys_.replies().cell_width;
    size_.cell_height = keys_.replies().cell_height;
  }
}

void TerminalFrontend::forget_shown() {
  painter_.forget();
  image_shown_ = false;
  last_draw_ = {};
  drawn_phase_ = ~uint64_t{0};
  pictured_columns_ = -1;
}

void TerminalFrontend::check_signals() {
  if (const int signo = signals::take_stop(); signo != 0) throw RunStopped{RunStopped::Reason::signal, signo};
  if (signals::take_continued()) {
    // Back from a stop: the shell has had the terminal meanwhile.
    tty_.take_back();
    signals::taken_back();
    forget_shown();
  }
  if (signals::take_resize()) {
    const TerminalSize now = tty_.size();
    painter_.forget();
    size_.columns = now.columns;
    size_.rows = now.rows;
    if (now.cell_width > 0) {
      size_.cell_width = now.cell_width;
      size_.cell_height = now.cell_height;
    }
    forget_shown();
  }
}

void TerminalFrontend::read_keys(Machine& machine, bool readable) {
  for (const KeyAction& action : keys_.take(readable)) {
    switch (action.kind) {
      case KeyAction::Kind::key: type(machine, action); break;
      case KeyAction::Kind::stop: throw RunStopped{RunStopped::Reason::signal, SIGINT};
      case KeyAction::Kind::screenshot: screenshot(machine); break;
      case KeyAction::Kind::none: break;
    }
  }
  if (keys_.closed()) throw RunStopped{RunStopped::Reason::signal, SIGHUP};
}

// A key typed on its own goes in at once, as the keyboard would give it
// (into a full buffer: the BIOS's beep); a pasted one, and any key behind a
// paste still being typed, waits its turn.
void TerminalFrontend::type(Machine& machine, const KeyAction& action) {
  if (!action.pasted && pasted_.empty()) machine.press_key(action.key);
  else pasted_.push_back(action.key);
}

// As the window and the page type a paste: a key each kPasteGapUs of
// machine time, and only while the PC's buffer has room for it.
void TerminalFrontend::type_pasted(Machine& machine) {
  if (pasted_.empty() || machine.now_us() < next_paste_us_) return;
  if (machine.keyboard().size() >= Keyboard::kBufferCapacity) return;
  machine.press_key(pasted_.front());
  pasted_.pop_front();
  next_paste_us_ = machine.now_us() + kPasteGapUs;
}

void TerminalFrontend::play(Machine& machine) {
  if (listened_ == nullptr) {
    listened_ = &machine;
    if (sound_) machine.speaker().add_listener(sound_.get());
    if (bell_on_) machine.speaker().add_listener(&bell_);
  }
  if (sound_ && !sound_following_ && pacer_.clock().started) {
    sound_->follow(pacer_.clock());
    sound_following_ = true;
  }
  if (bell_on_ && bell_.due(machine.now_us(), Clock::now())) tty_.write("\x07");
}

void TerminalFrontend::stop_listening() {
  if (listened_ == nullptr) return;
  if (sound_) listened_->speaker().remove_listener(sound_.get());
  if (bell_on_) listened_->speaker().remove_listener(&bell_);
  listened_ = nullptr;
}

uint64_t TerminalFrontend::on_time(Machine& machine) {
  check_signals();
  tty_.flush();
  read_keys(machine, wait_readable(STDIN_FILENO, std::chrono::nanoseconds::zero()));
  type_pasted(machine);
  play(machine);
  const auto now = Clock::now();
  if (now - last_draw_ >= (image_shown_ ? kImageRedraw : kCellRedraw)) {
    redraw(machine);
    last_draw_ = now;
  }
  sleep_while_ahead(machine);
  return machine.now_us();  // keys are read at every moment
}

void TerminalFrontend::sleep_while_ahead(Machine& machine) {
  for (;;) {
    const auto now = Clock::now();
    const uint64_t epoch = pacer_.epoch();
    auto wait = pacer_.wait(machine.now_us(), now);
    if (sound_ && pacer_.epoch() != epoch) sound_->follow(pacer_.clock());
    if (wait <= Clock::duration::zero()) return;
    // A lone Esc is decided when its time is up, even in a long sleep.
    if (const auto decide = keys_.decide_at(); decide && *decide - now < wait)
      wait = std::max(Clock::duration::zero(), *decide - now);
    // Output waiting for a slow terminal goes on out as it reads.
    if (tty_.queued() > 0) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(10));
    const bool readable = wait_readable(STDIN_FILENO, wait);
    tty_.flush();
    check_signals();
    read_keys(machine, readable);
  }
}

namespace {

std::u32string row_text(const Grid& grid, int row, bool& blank) {
  std::u32string out;
  blank = true;
  for (int c = 0; c < grid.width(); ++c) {
    const Cell& cell = grid.at(row, c);
    out += cell.glyph;
    out += static_cast<char32_t>(cell.fg);
    out += static_cast<char32_t>(cell.bg);
    if (cell.glyph != U' ' && cell.glyph != 0 && cell.fg != cell.bg) blank = false;
  }
  return out;
}

}  // namespace

void TerminalFrontend::redraw(const Machine& machine) {
  // Nothing more is queued while the terminal has not read what it was
  // given: a slow link sees fewer pictures, never a backlog of them.
  if (tty_.queued() > 0) return;
  const VideoAdapter& video = machine.video();
  // Nothing is done while the screen stays as it is: the adapter's state,
  // and the blink phase where something blinks (text attributes every 16
  // frames; the cursor drawn into a picture every 8).
  const uint64_t frame = machine.frame_count();
  const bool text = standard_text_screen(video);
  const uint64_t phase = video.graphics() ? 0 : text ? frame / kBlinkFrames : frame / kCursorBlinkFrames;
  const auto now_us = static_cast<double>(machine.now_us());
  const bool message_gone = !message_.empty() && Clock::now() >= message_until_;
  if (phase == drawn_phase_ && same_picture(video, drawn_video_) && now_us < row_check_us_ && !message_gone) return;
  drawn_phase_ = phase;
  drawn_video_ = video;
  row_check_us_ = 1e300;
  if (text) {
    const TextView view = text_view(video, frame);
    const int rows = view.grid.height();
    bool bottom = false;
    if (size_.rows == rows - 1 && size_.columns >= view.grid.width()) {
      bool first_blank = false, last_blank = false;
      const std::u32string first = row_text(view.grid, 0, first_blank);
      const std::u32string last = row_text(view.grid, rows - 1, last_blank);
      bottom = row_choice_.bottom(first, last, last_blank, view.cursor.shown ? view.cursor.row : -1,
                                  rows, now_us);
      row_check_us_ = row_choice_.next_check_us();
    }
    const Layout layout = plan_layout({true, view.grid.width(), rows}, size_, bottom);
    if (layout.text) {
      draw_text(machine, view, layout);
      return;
    }
    render(video, frame, frame_);
    draw_picture(machine, layout);
    return;
  }
  render(video, frame, frame_);
  draw_picture(machine, plan_layout({false, 0, 0}, size_));
}

void TerminalFrontend::draw_text(const Machine& machine, const TextView& view, const Layout& layout) {
  (void)machine;
  if (image_shown_) painter_.forget();  // the next paint clears the image away
  image_shown_ = false;
  shown_image_.clear();
  CursorPlace cursor;
  Grid cells = place_text(view, layout, size_.columns, size_.rows, cursor);
  const int below = layout.top + layout.shown_rows + (layout.frame_ends ? 1 : 0);
  put_message(cells, below < size_.rows ? below : -1);
  tty_.write(painter_.paint(cells, cursor));
  shown_cells_ = std::move(cells);
}

void TerminalFrontend::draw_picture(const Machine& machine, const Layout& layout) {
  const bool same = frame_ == pictured_frame_ && layout.picture_columns == pictured_columns_ &&
                    layout.picture_rows == pictured_rows_;
  const int free_row = layout.picture_row + layout.picture_rows;
  const int below = layout.picture_columns > 0 && free_row < size_.rows ? free_row : -1;
  const int cell_width = size_.cell_width > 0 ? size_.cell_width : 10;
  const int cell_height = size_.cell_height > 0 ? size_.cell_height : 20;
  // An image needs a canvas chafa can draw; else this one is drawn in symbols.
  const bool image = picture_->mode() != GraphicsMode::symbols &&
                     Picture::can_draw_image(layout.picture_columns, layout.picture_rows, cell_width, cell_height);
  if (!image) {
    if (!same && layout.picture_columns > 0) {
      const VideoAdapter& video = machine.video();
      if (video.graphics()) {
        // The words as text, the picture around them without them.
        const int text_columns = video.hires_graphics() ? 80 : 40;
        const std::vector<WordRun> words = graphics_words(video, frame_);
        Frame without = frame_;
        erase_words(words, text_columns, without);
        pictured_cells_ = picture_->symbols(without, layout.picture_columns, layout.picture_rows);
        place_words(words, text_columns, pictured_cells_);
      } else {
        pictured_cells_ = picture_->symbols(frame_, layout.picture_columns, layout.picture_rows);
      }
    }
    if (image_shown_) painter_.forget();
    Grid cells(size_.columns, size_.rows);
    cells.put_text(0, 0, layout.notice, kNoticeFg, kNoticeBg);
    if (layout.picture_columns > 0) cells.place(pictured_cells_, layout.picture_row, layout.picture_column);
    put_message(cells, below);
    tty_.write(painter_.paint(cells, CursorPlace{}));
    shown_cells_ = std::move(cells);
    image_shown_ = false;
    shown_image_.clear();
  } else if (!same || !image_shown_) {
    // The notice in cells; the image is drawn at its place below it.
    Grid cells(size_.columns, size_.rows);
    cells.put_text(0, 0, layout.notice, kNoticeFg, kNoticeBg);
    put_message(cells, below);
    if (!image_shown_) painter_.forget();
    std::string out = painter_.paint(cells, CursorPlace{});
    shown_image_ = picture_->image(frame_, layout.picture_columns, layout.picture_rows, cell_width, cell_height);
    if (picture_->mode() == GraphicsMode::kitty) out += "\x1b_Ga=d\x1b\\";
    out += "\x1b[?25l\x1b[" + std::to_string(layout.picture_row + 1) + ";" + std::to_string(layout.picture_column + 1) +
           "H";
    out += shown_image_;
    tty_.write(out);
    shown_cells_ = std::move(cells);
    image_shown_ = true;
  } else {
    // The image stands; only the row below it may have changed.
    Grid cells(size_.columns, size_.rows);
    cells.put_text(0, 0, layout.notice, kNoticeFg, kNoticeBg);
    put_message(cells, below);
    tty_.write(painter_.paint(cells, CursorPlace{}));
    shown_cells_ = std::move(cells);
  }
  pictured_frame_ = frame_;
  pictured_columns_ = layout.picture_columns;
  pictured_rows_ = layout.picture_rows;
}

void TerminalFrontend::screenshot(const Machine& machine) {
  const std::string name = command_name(title_);
  try {
    const std::string path = write_numbered_screenshot(options_.out_dir, name, machine);
    std::cerr << name << ": screenshot saved: " << path << "\n";
    say("Screenshot saved: " + path);
  } catch (const std::exception& e) {
    // The reason, without a program's name that a report may already carry.
    std::string reason = e.what();
    if (reason.rfind(name + ": ", 0) == 0) reason.erase(0, name.size() + 2);
    std::cerr << name << ": screenshot not saved: " << reason << "\n";
    say("Screenshot not saved: " + reason);
  }
}

void TerminalFrontend::say(const std::string& message) {
  message_ = printable(message);
  message_until_ = Clock::now() + kMessageTime;
  drawn_phase_ = ~uint64_t{0};  // drawn at the next look, and again when it goes
  row_check_us_ = 0;
}

void TerminalFrontend::put_message(Grid& cells, int row) {
  const bool showing = !message_.empty() && Clock::now() < message_until_;
  if (!showing) message_.clear();
  if (showing && row >= 0) {
    const std::string text = message_.substr(0, static_cast<size_t>(cells.width()));
    cells.put_text(row, (cells.width() - static_cast<int>(text.size())) / 2, text, kNoticeFg, kNoticeBg);
  }
  // No free row: the terminal's title says it meanwhile.
  const bool in_title = showing && row < 0;
  if (in_title != message_in_title_ || (in_title && message_ != shown_title_message_)) {
    tty_.write("\x1b]2;" + (in_title ? title_ + ": " + message_ : title_) + "\x07");
    message_in_title_ = in_title;
    shown_title_message_ = in_title ? message_ : std::string();
  }
}

void TerminalFrontend::at_end(Machine& machine, const RunEnd& end) {
  if (!tty_.active()) {
    stop_listening();
    return;
  }
  // Stopped from outside (Ctrl+C, a signal), the run ends at once, whatever
  // a slow terminal still has to read; at its own end the last screen is
  // drawn whole. A stop signal at the last screen (its handler has told
  // the runner, which exits 128+N) ends it at once too.
  bool stopped = end.exit_status >= 128;
  if (!stopped && tty_.drain(std::chrono::seconds(10), &signals::stop_pending)) {
    redraw(machine);
    tty_.drain(std::chrono::seconds(10), &signals::stop_pending);
  }
  stopped = stopped || signals::stop_pending();
  // The program's last tones, unless it was stopped from outside.
  if (sound_ && listened_ != nullptr && !stopped) {
    const uint64_t last_end = machine.speaker().busy_until();
    const double left_us = std::max(0.0, static_cast<double>(last_end) - static_cast<double>(machine.now_us()));
    const auto give_up = Clock::now() + std::chrono::milliseconds(500) +
                         std::chrono::microseconds(static_cast<int64_t>(left_us / options_.speed));
    while (!sound_->played_past(last_end) && Clock::now() < give_up) {
      if (signals::stop_pending()) {
        stopped = true;
        break;
      }
      wait_readable(-1, std::chrono::milliseconds(5));
    }
  }
  stop_listening();
  tty_.leave();
  signals::uninstall();
  // The last screen stays in the terminal, and the shell's prompt comes below it.
  std::string out = grid_lines(trimmed(shown_cells_), colours_);
  if (image_shown_ && !shown_image_.empty() && !stopped) out += shown_image_ + "\r\n";
  tty_.write(out);
  if (!graphics_notice_.empty()) std::cerr << command_name(title_) << ": " << graphics_notice_ << "\n";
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
