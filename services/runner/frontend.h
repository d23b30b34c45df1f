// SPDX-License-Identifier: GPL-2.0-or-later
// A front-end shows the machine to a person (or to no one, headless): it
// presents frames, plays the speaker's timeline, delivers keys, and keeps
// machine time in step with the wall clock.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "machine/machine.h"
#include "runner/options.h"

namespace cga {

// Pasted text is typed a key each 20 ms of machine time, and only while the
// keyboard buffer has room, so that a long paste never overflows it.
inline constexpr uint64_t kPasteGapUs = 20000;

// Thrown from `Frontend::on_time` (or the runner) to stop the run at once.
struct RunStopped {
  enum class Reason { run_for, closed, signal };
  Reason reason;
  int signal_number = 0;  // for Reason::signal
};

// How the run ended, for `Frontend::at_end`.
struct RunEnd {
  std::string program_name;
  int exit_status = 0;
  std::string report;     // a failing service's report, or empty
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Machine time has moved on (at most one frame period since the last call).
  // Deliver the user's keys with machine.press_key, show a frame when one is
  // due, sleep while machine time is ahead of the wall clock times --speed.
  // Throw RunStopped when the user closes the window or a signal arrives.
  // Returns the machine time before which it need not be called again, as
  // `Host::on_time` does (`machine.now_us()`: at the next moment).
  virtual uint64_t on_time(Machine& machine) = 0;
  // The program has ended (by itself, by a failing service or by a stop):
  // show its last screen and play out its last tones as the front-end does.
  virtual void at_end(Machine& machine, const RunEnd& end) { (void)machine; (void)end; }
  // A front-end that keeps the run's keys itself (the window's key for
  // recording them) hears every key from the first moment through this.
  virtual KeyListener* key_listener() { return nullptr; }
};

// Front-end factories, each defined where its front-end is built. A factory
// throws std::runtime_error with a one-line message when it cannot start.
std::unique_ptr<Frontend> make_headless_frontend(const Options& options);
std::unique_ptr<Frontend> make_window_frontend(const Options& options, const std::string& title);
std::unique_ptr<Frontend> make_terminal_frontend(const Options& options, const std::string& title);
// Whether this build has them, and whether they can run here (a display; terminals).
bool window_frontend_available();
bool terminal_frontend_available();
// The web build's: the program in one of the site's pages.
std::unique_ptr<Frontend> make_browser_frontend(const Options& options);
bool browser_frontend_available();

}  // namespace cga
