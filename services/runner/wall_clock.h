// SPDX-License-Identifier: GPL-2.0-or-later
// Machine time against the wall clock, for the front-ends that keep pace
// with it: from an anchor (a wall moment and the machine time then) machine
// time runs at `speed` times the wall clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace cga {

struct WallClock {
  using Clock = std::chrono::steady_clock;
  // Machine time further behind the wall clock than this (a stalled
  // process, a dragged window, a busy page) is not caught up: the clock
  // starts afresh.
  static constexpr double kMaxLagUs = 100000;

  Clock::time_point wall_anchor{};
  double machine_anchor_us = 0;
  double speed = 1.0;
  bool started = false;

  // Ties machine time `machine_us` to the present moment.
  void anchor(uint64_t machine_us, Clock::time_point now = Clock::now()) {
    wall_anchor = now;
    machine_anchor_us = static_cast<double>(machine_us);
    started = true;
  }
  // The machine time that the wall clock says it is.
  double machine_at(Clock::time_point t) const {
    return machine_anchor_us + std::chrono::duration<double, std::micro>(t - wall_anchor).count() * speed;
  }
  double machine_now() const { return machine_at(Clock::now()); }
  // How far machine time `machine_us` is ahead of the wall clock, in wall
  // microseconds (negative: behind).
  double ahead_us(uint64_t machine_us, Clock::time_point now = Clock::now()) const {
    return (static_cast<double>(machine_us) - machine_at(now)) / speed;
  }
};

}  // namespace cga
