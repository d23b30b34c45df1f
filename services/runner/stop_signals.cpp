#include "runner/stop_signals.h"

namespace cga {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_arrived = 0;

extern "C" void note_stop_signal(int signal_number) { g_arrived = signal_number; }

}  // namespace

StopSignals::StopSignals(Waits waits) {
  g_arrived = 0;
  struct sigaction action {};
  action.sa_handler = &note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = waits == Waits::restarted ? SA_RESTART : 0;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int StopSignals::pending() const { return g_arrived; }

}  // namespace cga
