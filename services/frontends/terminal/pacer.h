// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps machine time in step with the wall clock times the speed.
#pragma once

#include <chrono>
#include <cstdint>

#include "runner/wall_clock.h"

namespace cga::terminal {

class Pacer {
 public:
  using Clock = WallClock::Clock;

  explicit Pacer(double speed) { clock_.speed = speed; }

  // How long to sleep so that machine time `machine_us` is not ahead of the
  // wall clock. Machine time may run ahead by up to one frame before a
  // sleep is asked for, so that a program polling the keyboard wakes the
  // process about 60 times a second rather than at every poll. A machine
  // that has fallen more than a quarter second behind (a slow computation,
  // a stopped process) is not made to race: the clock starts again from it.
  Clock::duration wait(uint64_t machine_us, Clock::time_point now);
  // The clock as anchored now, for the sound to follow; and how many times
  // it has been anchored, so that a new anchor is seen.
  const WallClock& clock() const { return clock_; }
  uint64_t epoch() const { return epoch_; }

 private:
  WallClock clock_;
  uint64_t epoch_ = 0;
};

}  // namespace cga::terminal
