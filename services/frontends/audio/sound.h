// The speaker through SDL audio: the machine's tone timeline played in step
// with the wall clock, a fixed short time behind it.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runner/wall_clock.h"
#include "machine/speaker.h"

namespace cga::audio {

class Sound {
 public:
  // 48 kHz, mono, 480 samples (10 ms) a buffer: a whole number of
  // milliseconds, which SDL's disk driver (used by the tests) paces exactly.
  static constexpr int kRate = 48000;
  static constexpr int kBufferSamples = 480;
  // The sound plays the machine time of this long ago: enough that a tone is
  // known before its buffer is filled, short enough that, with the device's
  // own buffering, what is heard is at most about 50 ms late.
  static constexpr double kLatencyUs = 20000;

  // Opens the default audio device, silent until `follow` gives it the clock.
  // Where none opens, writes one line on standard error and returns null.
  static std::unique_ptr<Sound> open(const std::string& program_name);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The clock was started or anchored anew.
  void follow(const WallClock& clock);
  // The speaker's whole timeline; what is new is queued for playing.
  void add(const std::vector<Tone>& timeline);
  // Silent or not, for the window's pause and mute: while silent nothing
  // plays, and afterwards the sound takes up where the clock then says.
  void set_silent(bool silent);
  // Whether everything up to machine time `us` has been played out.
  bool played_past(uint64_t us);

 private:
  explicit Sound(SDL_AudioDeviceID device) : device_(device) {}
  static void callback(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, size_t count);

  SDL_AudioDeviceID device_;
  // Shared with the audio thread, under SDL's lock of the device.
  WallClock clock_;
  std::deque<Tone> tones_;   // from the one sounding or next on
  bool front_begun_ = false;  // whether the front tone has begun to play
  double position_us_ = 0;   // machine time of the next sample
  bool playing_ = false;
  bool silent_ = false;
  double error_us_ = 0;      // smoothed: where the clock says we should be, minus where we are
  // The main thread's own.
  size_t given_ = 0;
};

}  // namespace cga::audio
