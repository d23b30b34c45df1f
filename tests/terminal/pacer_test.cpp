// SPDX-License-Identifier: GPL-2.0-or-later
// Machine time kept in step with the wall clock.
#include <gtest/gtest.h>

#include "frontends/terminal/pacer.h"

namespace cga::terminal {
namespace {

using std::chrono::milliseconds;

TEST(TerminalPacer, SleepsWhileMachineTimeIsAheadByMoreThanAFrame) {
  Pacer pacer(1.0);
  const auto t0 = Pacer::Clock::now();
  EXPECT_EQ(pacer.wait(1'000'000, t0), Pacer::Clock::duration::zero());
  // 10 ms ahead: less than a frame, no sleep yet.
  EXPECT_EQ(pacer.wait(1'010'000, t0), Pacer::Clock::duration::zero());
  EXPECT_EQ(pacer.wait(1'050'000, t0), milliseconds(50));
  EXPECT_EQ(pacer.wait(1'050'000, t0 + milliseconds(20)), milliseconds(30));
  EXPECT_EQ(pacer.wait(1'050'000, t0 + milliseconds(60)), Pacer::Clock::duration::zero());
}

TEST(TerminalPacer, SpeedScalesTheWallTime) {
  Pacer fast(2.0);
  const auto t0 = Pacer::Clock::now();
  fast.wait(0, t0);
  EXPECT_EQ(fast.wait(100'000, t0), milliseconds(50));
  Pacer slow(0.5);
  slow.wait(0, t0);
  EXPECT_EQ(slow.wait(100'000, t0), milliseconds(200));
}

TEST(TerminalPacer, AMachineFarBehindStartsAgainRatherThanRacing) {
  Pacer pacer(1.0);
  const auto t0 = Pacer::Clock::now();
  pacer.wait(0, t0);
  // Two seconds of wall time, 100 ms of machine time: far behind.
  EXPECT_EQ(pacer.wait(100'000, t0 + milliseconds(2000)), Pacer::Clock::duration::zero());
  // Counted from the new start, 50 ms ahead sleeps 50 ms.
  EXPECT_EQ(pacer.wait(150'000, t0 + milliseconds(2000)), milliseconds(50));
  // A little behind is caught up by running without sleeping.
  EXPECT_EQ(pacer.wait(160'000, t0 + milliseconds(2100)), Pacer::Clock::duration::zero());
  EXPECT_EQ(pacer.wait(300'000, t0 + milliseconds(2100)), milliseconds(100));
}

}  // namespace
}  // namespace cga::terminal
