// SPDX-License-Identifier: GPL-2.0-or-later
// SIGINT, SIGTERM and SIGHUP during a run: the handlers only note the
// signal, and the run ends at its next moment, so that a recording is
// finished and playable, the dumps are written whole and no temporary is
// left behind. The runner holds one for the whole run (every front-end);
// a front-end that waits long (the window) may hold one of its own inside.
//
// A signal that the process was started with ignored (nohup, a service
// manager's choice) stays ignored. Nested, the handler of the inner one
// also calls the outer one's, so both hear of a signal even where they
// live in different modules.
#pragma once

#include <csignal>

namespace cga {

class StopSignals {
 public:
  // What a signal does to a wait it arrives in (a sleep, a read, an event
  // wait): `restarted` goes on with it; `interrupted` makes it return early,
  // for a run whose waits must end on a stop (a FIFO's reader, the window's
  // event waits) and that looks at `pending()` after each.
  enum class Waits { restarted, interrupted };

  explicit StopSignals(Waits waits = Waits::restarted);  // installs the handlers
  ~StopSignals();                                        // puts back the ones before
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that arrived, or 0.
  int pending() const;

 private:
  bool outermost_ = false;
};

// The stop signal that has arrived since the outermost StopSignals of this
// module was made, or 0. Async-signal-safe.
int stop_signal_arrived();
// How many stop signals have come since then. Async-signal-safe.
long stop_signals_so_far();
// Where stop_signal_arrived() is kept, for a reader that looks often and
// cheaply (the machine's clock at every frame start).
const volatile std::sig_atomic_t* stop_signal_flag();

}  // namespace cga
