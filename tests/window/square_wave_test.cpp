// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's square wave as samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontends/audio/square_wave.h"

namespace cga::audio {
namespace {

constexpr double kStep = 1e6 / 48000;  // µs a sample at 48 kHz
constexpr int16_t kHigh = static_cast<int16_t>(kSpeakerAmplitude);

std::vector<int16_t> wave(const std::deque<Tone>& tones, double start_us, size_t count) {
  std::vector<int16_t> out(count);
  square_wave(tones, start_us, kStep, out.data(), count);
  return out;
}

TEST(SquareWave, HighHalfThenLowHalfThenSilence) {
  // 1000 Hz is 48 samples a cycle: 24 high, 24 low.
  const auto out = wave({Tone{0, 2000, 1000.0}}, 0, 120);
  for (size_t i = 0; i < 96; ++i) EXPECT_EQ(out[i], (i % 48) < 24 ? kHigh : -kHigh) << i;
  for (size_t i = 96; i < 120; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(SquareWave, EdgesBetweenSamplesGiveTheMean) {
  // A short tone inside the high half of its first cycle, starting and
  // ending part-way through samples: each sample is high for its share.
  const Tone tone{31, 99, 100.0};  // 31 to 130 µs: samples 1 to 6
  const auto out = wave({tone}, 0, 8);
  for (size_t i = 0; i < out.size(); ++i) {
    const double a = static_cast<double>(i) * kStep, b = a + kStep;
    const double share = std::max(0.0, std::min(b, 130.0) - std::max(a, 31.0)) / kStep;
    EXPECT_NEAR(out[i], kHigh * share, 1.0) << i;
  }
  EXPECT_EQ(out[0], 0);
  EXPECT_GT(out[1], 0);
  EXPECT_LT(out[1], kHigh);
  EXPECT_EQ(out[3], kHigh);
  EXPECT_GT(out[6], 0);
  EXPECT_LT(out[6], kHigh);
  EXPECT_EQ(out[7], 0);
}

TEST(SquareWave, PiecesJoinWithoutASeam) {
  // A buffer at a time, as the audio device asks, gives the same as all at once.
  const std::deque<Tone> tones = {Tone{1000, 300000, 440.0}, Tone{300000 + 1000, 200000, 1234.5}};
  const auto whole = wave(tones, 0, 4800 * 5);
  std::vector<int16_t> pieces;
  for (int k = 0; k < 50; ++k) {
    const auto piece = wave(tones, k * 480 * kStep, 480);
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  ASSERT_EQ(pieces.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(pieces[i], whole[i], 1) << i;
}

TEST(SquareWave, NoDirectCurrentOverWholeCycles) {
  // 440 Hz for exactly 22 cycles: the samples add up to (nearly) nothing.
  const auto out = wave({Tone{0, 50000, 440.0}}, 0, 2400);
  double sum = 0;
  for (int16_t s : out) sum += s;
  EXPECT_LT(std::abs(sum / kHigh), 0.5);
}

}  // namespace
}  // namespace cga::audio
