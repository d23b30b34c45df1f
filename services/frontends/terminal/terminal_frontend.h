// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal front-end: the machine shown in a text terminal, for people
// who work over SSH or simply in a terminal.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "display/display.h"
#include "frontends/audio/sound.h"
#include "frontends/terminal/cells.h"
#include "frontends/terminal/key_reader.h"
#include "frontends/terminal/layout.h"
#include "frontends/terminal/pacer.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/picture.h"
#include "frontends/terminal/stderr_capture.h"
#include "frontends/terminal/text_cells.h"
#include "frontends/terminal/tty.h"
#include "machine/speaker.h"
#include "runner/frontend.h"

namespace cga::terminal {

// Where no audio device opens: the terminal's bell at each tone's start
// (code 7's tone among them), at most four times a second.
class Bell final : public ToneListener {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kMinGap = std::chrono::milliseconds(250);
  void on_tone(const Tone& tone) override;
  // How many rings are due at machine time `now_us` (0 or 1).
  bool due(uint64_t now_us, Clock::time_point now);

 private:
  std::deque<uint64_t> starts_;  // tones not yet started, a bounded few
  Clock::time_point last_ring_{};
};

// Whether the speaker plays on this computer's audio device (else the
// terminal's bell), for --terminal-sound: auto is the device except over SSH.
bool play_on_this_computer(const std::string& option);

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(const Options& options, const std::string& title);
  ~TerminalFrontend() override;

  uint64_t on_time(Machine& machine) override;
  void at_end(Machine& machine, const RunEnd& end) override;

 private:
  using Clock = std::chrono::steady_clock;

  void ask_terminal();
  void check_signals();
  void read_keys(Machine& machine, bool readable);
  void type(Machine& machine, const KeyAction& action);
  void type_pasted(Machine& machine);
  void sleep_while_ahead(Machine& machine);
  void play(Machine& machine);
  void stop_listening();
  void redraw(const Machine& machine);
  void draw_text(const Machine& machine, const TextView& view, const Layout& layout);
  void draw_picture(const Machine& machine, const Layout& layout);
  void screenshot(const Machine& machine);
  // The line a screenshot leaves (saved, or why not) for a few seconds, on
  // the free row `row` of `cells` when there is one (-1: none), else in the
  // terminal's title.
  void say(const std::string& message);
  void put_message(Grid& cells, int row);
  void forget_shown();

  Options options_;
  std::string title_;
  StderrCapture stderr_;  // first in, last out: released after the terminal is back
  Tty tty_;
  KeyReader keys_;
  std::string graphics_notice_;
  std::unique_ptr<Picture> picture_;
  ColourDepth colours_ = ColourDepth::direct;
  Painter painter_;
  Pacer pacer_;
  TerminalSize size_;
  Clock::time_point last_draw_{};
  // The adapter as last drawn, and its blink phase then (all ones: draw).
  VideoAdapter drawn_video_;
  uint64_t drawn_phase_ = ~uint64_t{0};
  // With one row fewer than the screen: which rows show, and when to look again.
  RowChoice row_choice_;
  double row_check_us_ = 1e300;

  // What the terminal shows: the cells, and in sixel or kitty mode the image
  // in them.
  Grid shown_cells_;
  std::string shown_image_;
  bool image_shown_ = false;
  // The last frame made into a picture and the size it was made at, so an
  // unchanged screen is not converted again.
  Frame frame_;
  Frame pictured_frame_;
  Grid pictured_cells_;
  int pictured_columns_ = -1;
  int pictured_rows_ = -1;

  std::string message_;
  Clock::time_point message_until_{};
  bool message_in_title_ = false;
  std::string shown_title_message_;

  // Keys pasted (or read in a burst) and not yet typed, and when the next may be.
  std::deque<KeyCode> pasted_;
  uint64_t next_paste_us_ = 0;

  // The speaker: through the host's audio where a device opens, else the bell.
  Machine* listened_ = nullptr;
  std::unique_ptr<audio::Sound> sound_;
  bool sound_following_ = false;
  Bell bell_;
  bool bell_on_ = false;
};

}  // namespace cga::terminal
