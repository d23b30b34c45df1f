// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/signals.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace cga::terminal::signals {

namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};
// Every signal whose default action ends the process, but the stop signals
// above (SIGKILL cannot be caught). The real-time signals are added at install.
constexpr std::array kDeadlySignals = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT, SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                       SIGSYS,  SIGTRAP,   SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kSignals = 65;  // 1 to 64, with the real-time signals

struct State {
  int fd = -1;
  termios modes{};
  std::array<char, 256> sequence{};
  size_t sequence_length = 0;
  int stderr_saved = -1;
  int stderr_caught = -1;
  volatile sig_atomic_t stop = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t restored = 0;
  bool installed[kSignals] = {};
  struct sigaction previous[kSignals];
};

State state;

// The terminal as it was before the run: the screen, then the modes.
void restore_screen() {
  if (state.restored) return;
  state.restored = 1;
  if (state.fd >= 0) {
    ssize_t ignored = write(state.fd, state.sequence.data(), state.sequence_length);
    (void)ignored;
    tcsetattr(state.fd, TCSADRAIN, &state.modes);
  }
}

// The screen, and stderr with what was caught of it: the process ends.
void restore_all() {
  restore_screen();
  if (state.stderr_saved >= 0) {
    dup2(state.stderr_saved, STDERR_FILENO);
    if (state.stderr_caught >= 0) copy_fd(state.stderr_caught, STDERR_FILENO);
    state.stderr_saved = -1;
  }
}

// Raises `signo` again with its default action and unblocked (we are in its
// handler); returns the set that holds it. Async-signal-safe.
sigset_t take_default_course(int signo) {
  signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
  return set;
}

// Restores, then lets the signal take its default course as if we had
// never caught it: the exit status and any core dump are the signal's.
void die_of(int signo) {
  const int saved_errno = errno;
  restore_all();
  take_default_course(signo);
  errno = saved_errno;  // a signal that the default ignores after all (none here): carry on
}

void on_stop(int signo);

// The handler that this one replaced (the runner's) hears of a stop too:
// one that comes when the front-end no longer asks for them (at the last
// screen, or after the program's end) still ends the run with 128+N.
void pass_on(int signo) {
  if (!state.installed[signo]) return;
  const struct sigaction& before = state.previous[signo];
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
      before.sa_handler != &on_stop)
    before.sa_handler(signo);
}

void on_stop(int signo) {
  if (state.stop != 0) die_of(signo);
  state.stop = signo;
  pass_on(signo);
}

void on_resize(int) { state.resized = 1; }

void on_deadly(int signo) { die_of(signo); }

void set_handler(int signo, void (*handler)(int));

// Ctrl+Z from outside (the terminal's own is a key): the terminal as it
// was, then stopped as by default; on waking, the front-end takes it back.
void on_terminal_stop(int signo) {
  const int saved_errno = errno;
  restore_screen();
  const sigset_t set = take_default_course(signo);
  // Continued.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  set_handler(signo, on_terminal_stop);
  state.continued = 1;
  errno = saved_errno;
}

void on_continue(int) { state.continued = 1; }

void set_handler(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A system call in progress is not restarted: a sleep must wake to stop.
  action.sa_flags = 0;
  struct sigaction previous {};
  sigaction(signo, &action, &previous);
  if (!state.installed[signo]) {
    state.previous[signo] = previous;
    state.installed[signo] = true;
  }
}

// A signal the process was started with ignored stays ignored (nohup).
void set_unless_ignored(int signo, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  set_handler(signo, handler);
}

}  // namespace

void copy_fd(int from, int to) {
  char buffer[512];
  if (lseek(from, 0, SEEK_SET) < 0) return;
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return;
    if (write(to, buffer, static_cast<size_t>(n)) != n) return;
  }
}

void install(const Restore& restore) {
  state.fd = restore.fd;
  state.modes = restore.modes;
  state.sequence_length = std::min(restore.sequence.size(), state.sequence.size() - 1);
  std::memcpy(state.sequence.data(), restore.sequence.data(), state.sequence_length);
  state.stderr_saved = restore.stderr_saved;
  state.stderr_caught = restore.stderr_caught;
  state.stop = 0;
  state.resized = 0;
  state.continued = 0;
  state.restored = 0;
  for (int s : kStopSignals) set_unless_ignored(s, on_stop);
  for (int s : kDeadlySignals) set_unless_ignored(s, on_deadly);
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < kSignals; ++s) set_unless_ignored(s, on_deadly);
  set_handler(SIGWINCH, on_resize);
  set_unless_ignored(SIGTSTP, on_terminal_stop);
  set_handler(SIGCONT, on_continue);
}

void uninstall() {
  for (int s = 1; s < kSignals; ++s) {
    if (!state.installed[s]) continue;
    sigaction(s, &state.previous[s], nullptr);
    state.installed[s] = false;
  }
  state.fd = -1;
  state.stderr_saved = -1;
  state.stderr_caught = -1;
}

bool stop_pending() { return state.stop != 0; }

int take_stop() {
  const int signo = state.stop;
  state.stop = 0;
  return signo;
}

bool take_resize() {
  const bool resized = state.resized != 0;
  state.resized = 0;
  return resized;
}

bool take_continued() {
  const bool continued = state.continued != 0;
  state.continued = 0;
  return continued;
}

void taken_back() { state.restored = 0; }

}  // namespace cga::terminal::signals
