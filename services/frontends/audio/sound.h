// The speaker through SDL audio: the machine's tones played in step with the
// wall clock, a fixed short time behind it, each at exactly its own length.
//
// Use: `open` it, hand it the clock with `follow` whenever the clock is
// started or anchored anew, and give it every tone as the speaker makes it
// (it is a ToneListener: `speaker.add_listener(sound.get())`). At the end,
// `played_past` tells when the last tone has been heard out.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "machine/speaker.h"
#include "runner/wall_clock.h"

namespace cga::audio {

class Sound final : public ToneListener {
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
  ~Sound() override;
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The clock was started or anchored anew.
  void follow(const WallClock& clock);
  // A tone, in time order after the ones before.
  void on_tone(const Tone& tone) override;
  // The speaker's whole timeline so far: what is new is taken as by on_tone.
  void add(const std::vector<Tone>& timeline);
  // Whether everything up to machine time `us` has been played out.
  bool played_past(uint64_t us);
  // Whether the device is paused: no tone is waiting or sounding, so SDL's
  // audio thread calls for nothing until the next tone.
  bool paused();

 private:
  explicit Sound(SDL_AudioDeviceID device) : device_(device) {}
  static void callback(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, size_t count);
  void follow_clock(double target_us, double speed);

  SDL_AudioDeviceID device_;
  // Shared with the audio thread, under SDL's lock of the device.
  WallClock clock_;
  std::deque<Tone> tones_;    // from the one sounding or next on
  bool front_begun_ = false;  // whether the front tone has begun to play
  double position_us_ = 0;    // machine time of the next sample
  bool playing_ = false;      // false: the next buffer starts where the clock says
  double error_us_ = 0;       // smoothed: where the clock says we are, minus where we are
  int silent_buffers_ = 0;    // buffers in a row with no tone in them
  bool paused_ = true;
  // The main thread's own.
  size_t given_ = 0;
};

}  // namespace cga::audio
