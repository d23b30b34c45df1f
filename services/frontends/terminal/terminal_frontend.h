// The terminal front-end: the machine shown in a text terminal, for people
// who work over SSH or simply in a terminal.
#pragma once

#include <chrono>
#include <string>

#include "display/display.h"
#include "frontends/terminal/cells.h"
#include "frontends/terminal/key_reader.h"
#include "frontends/terminal/layout.h"
#include "frontends/terminal/pacer.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/picture.h"
#include "frontends/terminal/stderr_capture.h"
#include "frontends/terminal/tty.h"
#include "runner/frontend.h"

namespace cga::terminal {

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(const Options& options, const std::string& title);
  ~TerminalFrontend() override;

  void on_time(Machine& machine) override;
  void at_end(Machine& machine, const RunEnd& end) override;

 private:
  using Clock = std::chrono::steady_clock;

  void check_signals();
  void read_keys(Machine& machine, bool readable);
  void sleep_while_ahead(Machine& machine);
  void redraw(const Machine& machine);
  void draw_picture(const Machine& machine, const Layout& layout);
  void screenshot(const Machine& machine);

  Options options_;
  std::string title_;
  StderrCapture stderr_;  // first in, last out: released after the terminal is back
  Tty tty_;
  KeyReader keys_;
  Picture picture_;
  Painter painter_;
  Pacer pacer_;
  TerminalSize size_;
  Clock::time_point last_draw_{};
  // The adapter as last drawn, and its blink phase then (all ones: draw).
  VideoAdapter drawn_video_;
  uint64_t drawn_phase_ = ~uint64_t{0};

  // What the terminal shows: the cells, and in sixel or kitty mode the image
  // below them.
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
};

}  // namespace cga::terminal
