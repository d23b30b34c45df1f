// SPDX-License-Identifier: GPL-2.0-or-later
// How long a long tone comes out in the window's sound: SDL's disk driver
// writes the samples to a file, which is read back and the tone's run of
// samples counted. Uses only the sound's oldest calls (open, follow, add,
// played_past), so that the same file measures an older build.
//
//   build/bench/bench_window_tone_length
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontends/audio/sound.h"

namespace {

using cga::Tone;
using cga::WallClock;
using cga::audio::Sound;

void sleep_until(const WallClock& clock, double machine_us) {
  const double ahead = machine_us - clock.machine_now();
  if (ahead <= 0) return;
  const timespec t{static_cast<time_t>(ahead / 1e6), static_cast<long>(std::fmod(ahead, 1e6) * 1000)};
  nanosleep(&t, nullptr);
}

// The samples from the first sounding one to the last.
size_t sounding_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(raw.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    first = std::min(first, i);
    last = i;
  }
  return first < samples.size() ? last + 1 - first : 0;
}

void BM_LongTone(benchmark::State& state) {
  const auto seconds = static_cast<uint64_t>(state.range(0));
  const std::string path = "/tmp/bench_window_tone_length." + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  size_t samples = 0;
  for (auto _ : state) {
    {
      auto sound = Sound::open("bench");
      if (!sound) {
        state.SkipWithError("no sound device");
        return;
      }
      WallClock clock;
      clock.anchor(0);
      sound->follow(clock);
      const std::vector<Tone> tones{Tone{50000, seconds * 1000000, 440.0}};
      sleep_until(clock, 50000);
      sound->add(tones);
      sleep_until(clock, static_cast<double>(tones[0].end_us()));
      for (int i = 0; i < 400 && !sound->played_past(tones[0].end_us()); ++i)
        sleep_until(clock, clock.machine_now() + 5000);
    }
    samples = sounding_samples(path);
  }
  std::remove(path.c_str());
  const double expected = static_cast<double>(seconds) * Sound::kRate;
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["expected"] = expected;
  state.counters["off_percent"] = (static_cast<double>(samples) - expected) / expected * 100;
}
BENCHMARK(BM_LongTone)->Arg(1)->Arg(5)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
