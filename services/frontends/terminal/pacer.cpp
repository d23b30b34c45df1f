// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/pacer.h"

#include "machine/machine.h"

namespace cga::terminal {

// Returns how long to sleep. The first call, machine time moving backwards, or a lag over 250 ms
// anchors the clock afresh, raises the epoch and returns zero. A lead under one frame also gives
// zero; a longer one is returned whole.
Pacer::Clock::duration Pacer::wait(uint64_t machine_us, Clock::time_point now) {
  constexpr double kBehindLimitUs = 250000.0;
  if (!clock_.started || static_cast<double>(machine_us) < clock_.machine_anchor_us) {
    clock_.anchor(machine_us, now);
    ++epoch_;
    return Clock::duration::zero();
  }
  const double ahead_us = clock_.ahead_us(machine_us, now);
  if (ahead_us < -kBehindLimitUs) {
    clock_.anchor(machine_us, now);
    ++epoch_;
    return Clock::duration::zero();
  }
  if (ahead_us < Machine::kFrameMicroseconds) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(ahead_us));
}

}  // namespace cga::terminal
