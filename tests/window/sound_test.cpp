// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's sound through SDL audio, written by SDL's disk driver and
// read back sample by sample: every tone as long as the machine made it, and
// a tone after a silence (the device paused meanwhile) where it belongs.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "frontends/audio/sound.h"
#include "support/run.h"

namespace cga::audio {
namespace {

struct Heard {
  size_t first = 0;   // the sample it starts at
  size_t length = 0;  // in samples
  int edges = 0;      // changes of sign
};

// Runs of sound between silences of at least 1 ms.
std::vector<Heard> heard(const std::string& raw) {
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  std::vector<Heard> out;
  size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && samples[i] == 0) ++i;
    if (i >= samples.size()) break;
    Heard run{i, 0, 0};
    size_t last = i, zeros = 0;
    int sign = 0;
    for (; i < samples.size() && zeros < Sound::kRate / 1000; ++i) {
      if (samples[i] == 0) {
        ++zeros;
        continue;
      }
      zeros = 0;
      last = i;
      const int s = samples[i] > 0 ? 1 : -1;
      if (sign != 0 && s != sign) ++run.edges;
      sign = s;
    }
    run.length = last + 1 - run.first;
    out.push_back(run);
  }
  return out;
}

void sleep_until(const WallClock& clock, double machine_us) {
  const double ahead = machine_us - clock.machine_now();
  if (ahead <= 0) return;
  const timespec t{static_cast<time_t>(ahead / 1e6), static_cast<long>(std::fmod(ahead, 1e6) * 1000)};
  nanosleep(&t, nullptr);
}

TEST(Sound, LongTonesKeepTheirLengthAndATonePlaysOnTimeAfterASilence) {
  const std::string raw = test::fresh_folder() + "/sound.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  // A short tone, a silence long enough for the device to pause, then a
  // tone long enough that drift correction of old would have shortened it
  // by 400 to 650 samples. Each is handed over as the speaker would make
  // it: at its start, by the clock.
  const Tone first{100000, 200000, 1000.0};
  const Tone second{700000, 3000000, 500.0};
  {
    auto sound = Sound::open("sound_test");
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->paused()) << "nothing to play yet";
    WallClock clock;
    clock.anchor(0);
    sound->follow(clock);
    sleep_until(clock, static_cast<double>(first.start_us));
    sound->on_tone(first);
    EXPECT_FALSE(sound->paused());
    sleep_until(clock, static_cast<double>(second.start_us));
    EXPECT_TRUE(sound->paused()) << "paused in the silence";
    sound->on_tone(second);
    sleep_until(clock, static_cast<double>(second.end_us()));
    for (int i = 0; i < 200 && !sound->played_past(second.end_us()); ++i) sleep_until(clock, clock.machine_now() + 5000);
    EXPECT_TRUE(sound->played_past(second.end_us()));
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  const auto runs = heard(test::read_file(raw));
  ASSERT_EQ(runs.size(), 2u);
  const auto samples = [](uint64_t us) { return static_cast<double>(us) * Sound::kRate / 1e6; };
  // Within 0.05% (and the two part-samples at the edges).
  for (size_t i = 0; i < 2; ++i) {
    const Tone& tone = i == 0 ? first : second;
    const double expected = samples(tone.length_us);
    EXPECT_NEAR(static_cast<double>(runs[i].length), expected, 0.0005 * expected + 2) << "tone " << i;
    EXPECT_NEAR(runs[i].edges + 1, 2 * tone.hertz * static_cast<double>(tone.length_us) / 1e6, 2) << "tone " << i;
  }
  // The second starts where the clock put it after the first. SDL's disk
  // driver paces itself with sleeps and writes 1 to 3% fewer samples than
  // the clock's time, up to 8% on a loaded machine, so this only tells a
  // tone placed by where the sound paused (0.23 s after the first, not 0.6)
  // from one on time; one cut at its start would be short above.
  const double distance = samples(second.start_us - first.start_us);
  EXPECT_NEAR(static_cast<double>(runs[1].first - runs[0].first), distance, 0.15 * distance);
}

int threads() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.is_directory();
  return count;
}

TEST(Sound, LetsTheDeviceGoInALongSilenceAndOpensItForTheNextTone) {
  const std::string raw = test::fresh_folder() + "/sound.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  const Tone first{50000, 100000, 1000.0};
  const uint64_t gone_by = first.end_us() + static_cast<uint64_t>(Sound::kCloseAfterUs) + 300000;
  const Tone second{gone_by + 100000, 300000, 700.0};
  {
    auto sound = Sound::open("sound_test");
    ASSERT_NE(sound, nullptr);
    WallClock clock;
    clock.anchor(0);
    sound->follow(clock);
    sleep_until(clock, static_cast<double>(first.start_us));
    sound->on_tone(first);
    const int with_device = threads();
    while (clock.machine_now() < static_cast<double>(gone_by)) {
      sound->idle();
      sleep_until(clock, clock.machine_now() + 10000);
    }
    EXPECT_TRUE(sound->closed());
    EXPECT_LT(threads(), with_device) << "SDL's audio thread has ended";
    sleep_until(clock, static_cast<double>(second.start_us));
    sound->on_tone(second);
    EXPECT_FALSE(sound->closed());
    for (int i = 0; i < 200 && !sound->played_past(second.end_us()); ++i) sleep_until(clock, clock.machine_now() + 5000);
    EXPECT_TRUE(sound->played_past(second.end_us()));
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  // SDL's disk driver starts its file afresh when the device opens again:
  // the second tone is what it holds, whole.
  const auto runs = heard(test::read_file(raw));
  ASSERT_FALSE(runs.empty());
  const double expected = static_cast<double>(second.length_us) * Sound::kRate / 1e6;
  EXPECT_NEAR(static_cast<double>(runs.back().length), expected, 0.0005 * expected + 2);
  EXPECT_NEAR(runs.back().edges + 1, 2 * second.hertz * static_cast<double>(second.length_us) / 1e6, 2);
}

}  // namespace
}  // namespace cga::audio
