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

}  // namespace
}  // namespace cga
