// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/stop_signals.h"

#include "output/output_file.h"

namespace cga {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_arrived = 0;
volatile std::sig_atomic_t g_count = 0;  // stop signals so far
int g_depth = 0;                      // StopSignals alive in this module
bool g_installed[3] = {};             // ignored at the start: left alone
struct sigaction g_previous[3];       // what the outermost one replaced

extern "C" void note_stop_signal(int signal_number) {
  if (g_arrived == 0) g_arrived = signal_number;
  g_count = g_count + 1;
  // An outer StopSignals of another module (the runner's, under the
  // window's) hears of it too.
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] != signal_number || !g_installed[i]) continue;
    const struct sigaction& before = g_previous[i];
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
        before.sa_handler != &note_stop_signal)
      before.sa_handler(signal_number);
  }
}

}  // namespace

int stop_signal_arrived() { return g_arrived; }

long stop_signals_so_far() { return g_count; }

const volatile std::sig_atomic_t* stop_signal_flag() { return &g_arrived; }

StopSignals::StopSignals(Waits waits) {
  if (g_depth++ > 0) return;  // the outer one of this module already listens
  outermost_ = true;
  g_arrived = 0;
  struct sigaction action {};
  action.sa_handler = &note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = waits == Waits::restarted ? SA_RESTART : 0;
  for (int i = 0; i < 3; ++i) {
    struct sigaction current {};
    g_installed[i] = sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
    if (!g_installed[i]) continue;
    g_previous[i] = current;
    sigaction(kSignals[i], &action, nullptr);
  }
  // A wait for a FIFO's reader ends on a stop.
  set_output_stop_check(&stop_signal_arrived, &stop_signals_so_far);
}

StopSignals::~StopSignals() {
  --g_depth;
  if (!outermost_) return;
  set_output_stop_check(nullptr, nullptr);
  for (int i = 0; i < 3; ++i)
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
  for (bool& installed : g_installed) installed = false;
}

int StopSignals::pending() const { return g_arrived; }

}  // namespace cga
