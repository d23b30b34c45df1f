// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/speaker.h"

#include <algorithm>

namespace cga {

void Speaker::play(uint64_t start_us, uint64_t length_us, double hertz) {
  // A tone asked for too early is moved back, not mixed: busy until 500, a start at 300 becomes
  // 500.
  start_us = std::max(start_us, busy_until_);
  const Tone tone{start_us, length_us, hertz};
  // Set before the listeners run, so busy_until() already covers this tone.
  busy_until_ = tone.end_us();
  for (ToneListener* listener : listeners_) listener->on_tone(tone);
}

void Speaker::add_listener(ToneListener* listener) { listeners_.push_back(listener); }

void Speaker::remove_listener(ToneListener* listener) { std::erase(listeners_, listener); }

}  // namespace cga
