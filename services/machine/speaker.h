// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker as a timeline of square-wave tones in machine time.
#pragma once

#include <cstdint>
#include <vector>

namespace cga {

struct Tone {
  uint64_t start_us = 0;
  uint64_t length_us = 0;
  double hertz = 0;
  uint64_t end_us() const { return start_us + length_us; }
};

// Takes each tone as the speaker makes it: the sound, the tone log, a
// recording. Called on the machine's thread, in time order.
class ToneListener {
 public:
  virtual ~ToneListener() = default;
  virtual void on_tone(const Tone& tone) = 0;
};

class Speaker {
 public:
  // Timer 2 is clocked at 1193182 Hz and one BIOS tick is 65536 of its counts.
  static constexpr double kTimerHz = 1193182.0;
  static constexpr double kTickSeconds = 65536.0 / kTimerHz;

  // Starts a tone at `start_us`; tones never overlap, the caller waits for
  // `busy_until()` first. The speaker keeps no tones: its listeners take
  // each one as it is made (a run can be as long as it likes).
  void play(uint64_t start_us, uint64_t length_us, double hertz);
  uint64_t busy_until() const { return busy_until_; }

  // A listener hears every tone played from now on, until it is removed.
  void add_listener(ToneListener* listener);
  void remove_listener(ToneListener* listener);

 private:
  std::vector<ToneListener*> listeners_;
  uint64_t busy_until_ = 0;
};

}  // namespace cga
