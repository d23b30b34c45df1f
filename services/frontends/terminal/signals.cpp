#include "frontends/terminal/signals.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

namespace cga::terminal::signals {

namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct State {
  int fd = -1;
  termios modes{};
  std::array<char, 256> sequence{};
  size_t sequence_length = 0;
  int stderr_saved = -1;
  int stderr_caught = -1;
  volatile sig_atomic_t stop = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t restored = 0;
  struct sigaction previous[32];
};

State state;

void restore_terminal() {
  if (state.restored) return;
  state.restored = 1;
  if (state.fd >= 0) {
    ssize_t ignored = write(state.fd, state.sequence.data(), state.sequence_length);
    (void)ignored;
    tcsetattr(state.fd, TCSADRAIN, &state.modes);
  }
  if (state.stderr_saved >= 0) {
    dup2(state.stderr_saved, STDERR_FILENO);
    if (state.stderr_caught >= 0) copy_fd(state.stderr_caught, STDERR_FILENO);
  }
}

// Restores, then lets the signal take its default course as if we had
// never caught it: the exit status and any core dump are the signal's.
void die_of(int signo) {
  restore_terminal();
  signal(signo, SIG_DFL);
  raise(signo);
}

void on_stop(int signo) {
  if (state.stop != 0) die_of(signo);
  state.stop = signo;
}

void on_resize(int) { state.resized = 1; }

void on_crash(int signo) { die_of(signo); }

void set_handler(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A system call in progress is not restarted: a sleep must wake to stop.
  action.sa_flags = 0;
  sigaction(signo, &action, &state.previous[signo]);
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
  state.restored = 0;
  for (int s : kStopSignals) set_handler(s, on_stop);
  for (int s : kCrashSignals) set_handler(s, on_crash);
  set_handler(SIGWINCH, on_resize);
}

void uninstall() {
  for (int s : kStopSignals) sigaction(s, &state.previous[s], nullptr);
  for (int s : kCrashSignals) sigaction(s, &state.previous[s], nullptr);
  sigaction(SIGWINCH, &state.previous[SIGWINCH], nullptr);
  state.fd = -1;
  state.stderr_saved = -1;
  state.stderr_caught = -1;
}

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

}  // namespace cga::terminal::signals
