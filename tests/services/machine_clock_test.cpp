// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's clock tells its host at the moments the host asked for.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "machine/machine.h"

namespace cga {
namespace {

// Records each moment it is told, and asks to be told next `gap` later.
class Listener : public Host {
 public:
  explicit Listener(uint64_t gap) : gap_(gap) {}
  uint64_t on_time(Machine& machine) override {
    told.push_back(machine.now_us());
    if (throw_once) {
      throw_once = false;
      throw 1;
    }
    machine.advance(5);  // a host's own use of the clock tells it nothing
    return machine.now_us() + gap_;
  }
  std::vector<uint64_t> told;
  bool throw_once = false;

 private:
  uint64_t gap_;
};

TEST(MachineClock, TellsTheHostOnlyWhenItsTimeHasCome) {
  Machine machine;
  Listener host(100);
  machine.set_host(&host);
  for (int i = 0; i < 250; ++i) machine.advance(1);
  // Told at once, then at the first moment 100 us after each call (whose
  // own advance of 5 us counts).
  EXPECT_EQ(host.told, (std::vector<uint64_t>{1, 106, 211}));
  EXPECT_EQ(machine.now_us(), 250u + 3 * 5);
}

TEST(MachineClock, ALongAdvanceStillStepsAFrameAtATime) {
  Machine machine;
  Listener host(0);
  machine.set_host(&host);
  machine.advance(50000);
  // Steps of a whole frame (16,688 us) and the rest; each step a moment.
  const auto frame = static_cast<uint64_t>(Machine::kFrameMicroseconds);
  EXPECT_EQ(host.told, (std::vector<uint64_t>{frame, 2 * frame + 5, 50000 + 10}));
}

TEST(MachineClock, AHostThatThrowsIsToldAgainAtTheNextMoment) {
  Machine machine;
  Listener host(1000);
  host.throw_once = true;
  machine.set_host(&host);
  EXPECT_THROW(machine.advance(1), int);
  machine.advance(1);
  EXPECT_EQ(host.told, (std::vector<uint64_t>{1, 2}));
}

TEST(MachineClock, AStopFlagTellsTheHostAtTheNextFrameStartOnlyOnceItIsSet) {
  // A host that asks for a time far away (a long wait) hears of a stop at
  // the first moment at or after the next frame start, and is not told at
  // the frame starts before the flag is set: a flag looked at, not a call.
  constexpr uint64_t kFar = 1'000'000'000'000ull;
  for (const uint64_t set_at : {0ull, 3000ull, 16'000ull, 16'688ull, 16'689ull, 5'000'000ull}) {
    Machine machine;
    volatile std::sig_atomic_t flag = 0;
    Listener host(kFar);
    machine.set_stop_flag(&flag);
    machine.set_host(&host);
    machine.advance(700);
    while (machine.now_us() < set_at) machine.advance(700);
    ASSERT_EQ(host.told.size(), 1u) << set_at;  // at the first moment only
    flag = SIGTERM;
    const uint64_t next_frame = Machine::frame_start(machine.frame_count() + 1);
    uint64_t expected = machine.now_us();
    while (expected < next_frame) expected += 700;
    while (host.told.size() < 2 && machine.now_us() < 10 * next_frame) machine.advance(700);
    ASSERT_EQ(host.told.size(), 2u) << set_at;
    EXPECT_EQ(host.told[1], expected) << set_at;
  }
}

TEST(MachineClock, AStopFlagAndAVideoWatchLookAtTheSameFrameStarts) {
  // A host watching the screen is told at the frame start after a write,
  // and one that a stop flag is set for at the frame start after that; a
  // frame with neither tells it nothing.
  class Watcher : public Host {
   public:
    uint64_t on_time(Machine& machine) override {
      told.push_back(machine.now_us());
      machine.tell_on_video_change();
      return Machine::kNever;
    }
    std::vector<uint64_t> told;
  } host;
  Machine machine;
  volatile std::sig_atomic_t flag = 0;
  machine.set_stop_flag(&flag);
  machine.set_host(&host);
  // A microsecond at a time, so that every frame start is a moment.
  const auto run_to = [&](uint64_t us) {
    while (machine.now_us() < us) machine.advance(1);
  };
  run_to(Machine::frame_start(3) + 10);
  ASSERT_EQ(host.told, (std::vector<uint64_t>{1}));
  machine.video().memory[0] = 'A';
  run_to(Machine::frame_start(6) + 10);
  ASSERT_EQ(host.told, (std::vector<uint64_t>{1, Machine::frame_start(4)}));
  flag = SIGINT;
  run_to(Machine::frame_start(6) + 20);
  EXPECT_EQ(host.told.size(), 2u);  // the flag is looked at frame starts
  run_to(Machine::frame_start(8) - 1);  // (a host that goes on is told at every frame start while it is set)
  EXPECT_EQ(host.told, (std::vector<uint64_t>{1, Machine::frame_start(4), Machine::frame_start(7)}));
}

TEST(MachineClock, FramesStartWhereTheFrameCountTurns) {
  for (uint64_t frame : {1ull, 2ull, 3ull, 59ull, 60ull, 1000ull, 123456ull}) {
    const uint64_t start = Machine::frame_start(frame);
    EXPECT_EQ(Machine::frame_at(start), frame);
    EXPECT_EQ(Machine::frame_at(start - 1), frame - 1);
  }
}

TEST(MachineClock, AFrameIsTheAdaptersFrame) {
  // The adapter's frame is 912 clocks a line by 262 lines of its 14.318181
  // MHz crystal: 16,688.15 us, 59.92 frames a second, 5,992 frames in 100 s.
  EXPECT_NEAR(Machine::kFrameMicroseconds, 16688.15, 0.01);
  EXPECT_EQ(Machine::frame_at(100'000'000), 5992u);
  EXPECT_EQ(Machine::frame_start(5992), 99'995'410u);
  EXPECT_EQ(Machine::frame_start(1), 16'689u);
}

}  // namespace
}  // namespace cga
