// SIGINT, SIGTERM and SIGHUP during a headless run that is recording: the
// handlers only note the signal, and the run ends at its next moment, so
// that the recording is finished and playable rather than lost.
#pragma once

#include <csignal>

namespace cga {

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

}  // namespace cga
