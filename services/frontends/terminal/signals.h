// SPDX-License-Identifier: GPL-2.0-or-later
// Signals while the terminal is ours. This is the front-end's only
// process-wide state: a handler can reach nothing else.
//
// SIGINT, SIGTERM and SIGHUP ask the run to stop (the front-end throws at
// its next moment, and the terminal is restored on the way out; the
// handler that was there before, the runner's, is called too); a second
// one before that restores at once and dies of it. SIGWINCH asks for a
// redraw. Every other signal whose default action ends the process (the
// crashes SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, and SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
// SIGTRAP, SIGIO, the real-time signals...) restores the terminal, then
// takes its default course. SIGTSTP restores the terminal and stops; after
// SIGCONT the front-end takes the terminal back and paints it anew.
#pragma once

#include <termios.h>

#include <string_view>

namespace cga::terminal::signals {

// What the handlers need to put the terminal back.
struct Restore {
  int fd = -1;             // the terminal
  termios modes{};         // its modes before the run
  std::string_view sequence;  // written to it first (copied; at most 255 bytes)
  int stderr_saved = -1;   // the real stderr while it is being caught, else -1
  int stderr_caught = -1;  // where it is caught, replayed after the restore
};

void install(const Restore& restore);
// The handlers as they were before `install`.
void uninstall();

// The stop signal received since the last call, or 0.
int take_stop();
// Whether one has come that take_stop() has not taken yet.
bool stop_pending();
// Whether the terminal was resized since the last call.
bool take_resize();
// Whether the process was continued after a stop since the last call: the
// terminal is to be taken back and painted anew.
bool take_continued();
// The terminal has been taken back: a later signal restores it again.
void taken_back();

// Copies everything from `from` (read from its start) to `to`, using only
// calls that are safe in a signal handler.
void copy_fd(int from, int to);

}  // namespace cga::terminal::signals
