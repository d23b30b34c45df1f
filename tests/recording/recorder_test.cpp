// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder behind a real-time front-end: an encoder that cannot keep up
// never holds the run back; pictures are taken late, the run is told, and
// the file is still whole and true to machine time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "machine/machine.h"
#include "recording/frame_pool.h"
#include "recording/queue.h"
#include "recording/recorder.h"
#include "support/run.h"

namespace cga {
namespace {

TEST(Recorder, AnEncoderThatFallsBehindNeverHoldsTheRunBack) {
  const std::string folder = test::fresh_folder();
  const std::string fifo = folder + "/slow.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that takes nothing until the run is over: once the pipe's
  // buffer is full, every write of the encoder waits.
  std::atomic<bool> drain{false};
  std::string bytes;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    while (!drain) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char buffer[1 << 16];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
  });

  recording::Settings settings;
  settings.path = fifo;
  recording::Recorder recorder(settings, recording::Recorder::Pace::never_wait);
  Machine machine;
  machine.video().load_mode(VideoMode::text80);
  recorder.start(machine);
  // Ten seconds of a text screen full of new characters every frame: far
  // more than the pipe holds. The run's side goes through it all the same.
  std::mt19937 random(1);
  constexpr int kFrames = 600;
  for (int f = 0; f < kFrames; ++f) {
    auto& memory = machine.video().memory;
    for (int i = 0; i < 4000; i += 2) {
      memory[static_cast<size_t>(i)] = static_cast<uint8_t>(random());
      memory[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(1 + random() % 15);
    }
    machine.advance(static_cast<uint64_t>(Machine::kFrameMicroseconds) + 1);
    recorder.on_time(machine);
  }
  EXPECT_GT(recorder.late_frames(), 0u);
  drain = true;
  EXPECT_EQ(recorder.finish(machine), "");
  reader.join();
  // A whole GIF: its header, and its trailer last.
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_EQ(bytes.back(), ';');
}

// A screen of new characters every frame into `machine`.
void scribble(Machine& machine, std::mt19937& random) {
  auto& memory = machine.video().memory;
  for (int i = 0; i < 4000; i += 2) {
    memory[static_cast<size_t>(i)] = static_cast<uint8_t>(random());
    memory[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(1 + random() % 15);
  }
}

// However long the recording, its pictures are rendered into a few frames,
// made once and used again, in both paces and both shapes: they were made
// anew for every picture, and the allocator kept what the threads freed.
TEST(Recorder, PicturesAreRenderedIntoAFewFramesUsedAgain) {
  struct Case {
    const char* name;
    recording::Recorder::Pace pace;
    const char* shape;
  };
  const Case cases[] = {
      {"frame.gif", recording::Recorder::Pace::keep_up, "frame"},
      {"shape.gif", recording::Recorder::Pace::keep_up, "4:3"},
      {"window.gif", recording::Recorder::Pace::never_wait, "frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::fresh_folder() + "/" + c.name;
    recording::Recorder recorder(recording::recording_settings(path, c.shape, "full"), c.pace);
    Machine machine;
    machine.video().load_mode(VideoMode::text80);
    recorder.start(machine);
    std::mt19937 random(2);
    for (int f = 0; f < 1500; ++f) {
      scribble(machine, random);
      machine.advance(static_cast<uint64_t>(Machine::kFrameMicroseconds) + 1);
      recorder.on_time(machine);
    }
    EXPECT_EQ(recorder.finish(machine), "");
    EXPECT_GE(recorder.frames_made(), 1u);
    EXPECT_LE(recorder.frames_made(), 6u) << "one per render thread, the one compared with, two ahead";
    const std::string bytes = test::read_file(path);
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), ';');
  }
}

TEST(FramePool, AtMostItsCapacityEachFrameUsedAgain) {
  recording::FramePool pool(2);
  auto a = pool.acquire();
  auto b = pool.acquire();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  Frame* const first = a.get();
  // A third waits until one comes back, and is that one.
  std::atomic<Frame*> third{nullptr};
  std::shared_ptr<Frame> held;
  std::thread waiter([&] {
    held = pool.acquire();
    third = held.get();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(third.load(), nullptr) << "no third frame is made";
  a.reset();
  waiter.join();
  EXPECT_EQ(third.load(), first);
  EXPECT_EQ(pool.made(), 2u);
  // All in use and closed: a wait ends at once, empty; a frame handed out
  // may outlive its pool.
  std::thread closed([&] { EXPECT_EQ(pool.acquire(), nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pool.close();
  closed.join();
  {
    recording::FramePool short_lived(1);
    a = short_lived.acquire();
  }
  a->pixels[0] = 1;
  a.reset();
}

// The tones and the end are bounded too, apart from the pictures: a run
// that makes tones far faster than the encoder takes them waits for room.
TEST(BoundedQueue, PicturesAndTonesEachHaveTheirBound) {
  recording::BoundedQueue<int> queue(2, 3);
  EXPECT_TRUE(queue.push(1, true, false));
  EXPECT_TRUE(queue.push(2, true, false));
  EXPECT_FALSE(queue.push(3, true, false)) << "pictures full";
  for (int tone = 10; tone < 13; ++tone) EXPECT_TRUE(queue.push(std::move(tone), false, false));
  int more = 13;
  EXPECT_FALSE(queue.push(std::move(more), false, false)) << "tones full";
  std::thread sender([&] { EXPECT_TRUE(queue.push(14, false, true)); });  // waits for room
  EXPECT_EQ(queue.pop(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(queue.pop(), 2);
  EXPECT_EQ(queue.pop(), 10);
  sender.join();
  for (int expected : {11, 12, 14}) EXPECT_EQ(queue.pop(), expected);
  queue.close();
  EXPECT_EQ(queue.pop(), std::nullopt);
}

}  // namespace
}  // namespace cga
