// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker's sound: the timeline of square-wave tones as samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "machine/speaker.h"

namespace cga::audio {

// The same loudness as the runner's WAV file.
inline constexpr double kSpeakerAmplitude = 8000.0;

// Fills `out[0..count)`: sample i is the mean of the speaker's wave over the
// machine times [start_us + i * step_us, start_us + (i + 1) * step_us). Each
// tone is a 50% square wave whose phase starts with the tone, high first;
// between tones the speaker is silent (0). Taking the mean over each sample
// puts every edge, the wave's own and a tone's start and end, at its exact
// time between two samples, so nothing jitters and nothing clicks but the
// edges themselves. `tones` is in time order and never overlaps.
void square_wave(const std::deque<Tone>& tones, double start_us, double step_us, int16_t* out, size_t count);

}  // namespace cga::audio
