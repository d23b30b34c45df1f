// SIGINT, SIGTERM and SIGHUP while the window is open: the handlers only
// note the signal; the front-end ends the run at its next moment, cleanly,
// so that the dumps are written whole and the exit status says so.
#pragma once

#include <csignal>

namespace cga::window {

class StopSignals {
 public:
  StopSignals();   // installs the handlers
  ~StopSignals();  // puts back the ones before
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that arrived, or 0.
  int pending() const;

 private:
  struct sigaction previous_[3];
};

}  // namespace cga::window
