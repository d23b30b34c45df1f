// SPDX-License-Identifier: GPL-2.0-or-later
// While the screen is drawn on the terminal, anything written to stderr
// (a failing service's report, a screenshot's name) would land in the middle
// of the picture and be wiped by the next redraw. When stderr is that
// terminal it is caught in a temporary file instead and written out below
// the last screen at the end.
#pragma once

namespace cga::terminal {

class StderrCapture {
 public:
  StderrCapture();  // catches stderr only when it is a terminal
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // stderr as it was, with everything caught written to it.
  void release();

  int saved_fd() const { return saved_; }
  int caught_fd() const { return caught_; }

 private:
  int saved_ = -1;
  int caught_ = -1;
};

}  // namespace cga::terminal
