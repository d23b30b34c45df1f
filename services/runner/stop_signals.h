// SIGINT, SIGTERM and SIGHUP during a run that must end cleanly (a headless
// run that is recording, the window): the handlers only note the signal, and
// the run ends at its next moment, so that a recording is finished and
// playable and the dumps are written whole rather than lost.
#pragma once

#include <csignal>

namespace cga {

class StopSignals {
 public:
  // What a signal does to a wait it arrives in (a sleep, a read, an event
  // wait): `restarted` goes on with it; `interrupted` makes it return early,
  // for a front-end whose waits are long and that looks at `pending()` after
  // each.
  enum class Waits { restarted, interrupted };

  explicit StopSignals(Waits waits = Waits::restarted);  // installs the handlers
  ~StopSignals();                                        // puts back the ones before
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that arrived, or 0.
  int pending() const;

 private:
  struct sigaction previous_[3];
};

}  // namespace cga
