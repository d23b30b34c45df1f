// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/audio/square_wave.h"

#include <algorithm>
#include <cmath>

namespace cga::audio {

namespace {

// The integral of the unit square wave (+1 for the first half of each cycle,
// -1 for the second) from 0 to x cycles. A whole cycle adds nothing.
double cycles_integral(double x) {
  const double u = x - std::floor(x);
  return u < 0.5 ? u : 1.0 - u;
}

// The integral, in microseconds times amplitude 1, of `tone` over [a, b].
double tone_integral(const Tone& tone, double a, double b) {
  const auto start = static_cast<double>(tone.start_us);
  const double lo = std::max(a, start);
  const double hi = std::min(b, static_cast<double>(tone.end_us()));
  if (hi <= lo || tone.hertz <= 0) return 0.0;
  const double per_us = tone.hertz / 1e6;  // cycles a microsecond
  return (cycles_integral((hi - start) * per_us) - cycles_integral((lo - start) * per_us)) / per_us;
}

}  // namespace

void square_wave(const std::deque<Tone>& tones, double start_us, double step_us, int16_t* out, size_t count) {
  size_t first = 0;  // the first tone that has not ended before the current sample
  for (size_t i = 0; i < count; ++i) {
    const double a = start_us + static_cast<double>(i) * step_us;
    const double b = a + step_us;
    while (first < tones.size() && static_cast<double>(tones[first].end_us()) <= a) ++first;
    double sum = 0.0;
    for (size_t t = first; t < tones.size() && static_cast<double>(tones[t].start_us) < b; ++t)
      sum += tone_integral(tones[t], a, b);
    const double value = std::clamp(sum / step_us, -1.0, 1.0) * kSpeakerAmplitude;
    out[i] = static_cast<int16_t>(std::lround(value));
  }
}

}  // namespace cga::audio
