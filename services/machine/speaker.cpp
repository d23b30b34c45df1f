#include "machine/speaker.h"

#include <algorithm>

namespace cga {

void Speaker::play(uint64_t start_us, uint64_t length_us, double hertz) {
  start_us = std::max(start_us, busy_until_);
  tones_.push_back(Tone{start_us, length_us, hertz});
  busy_until_ = start_us + length_us;
}

}  // namespace cga
