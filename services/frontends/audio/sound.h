// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker through SDL audio: the machine's tones played in step with the
// wall clock, a fixed short time behind it, each at exactly its own length.
//
// Use: `open` it, hand it the clock with `follow` whenever the clock is
// started or anchored anew, give it every tone as the speaker makes it (it
// is a ToneListener: `speaker.add_listener(sound.get())`), and call `idle`
// now and then (once a frame). At the end, `played_past` tells when the last
// tone has been heard out.
//
// While no tone sounds the device is paused; after a second of that it is
// closed, so that no audio thread runs while a program waits at a prompt
// (SDL's keeps writing silence to a paused device), and the next tone opens
// it again.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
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
  // Paused this long, the device is closed.
  static constexpr double kCloseAfterUs = 1000000;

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
  // Silent or not, for the window's pause and mute: while silent nothing
  // plays, and afterwards the sound takes up where the clock then says.
  void set_silent(bool silent);
  // Whether everything up to machine time `us` has been played out.
  bool played_past(uint64_t us);
  // Whether the device is paused or closed: no tone is waiting or sounding.
  bool paused() const { return device_ == 0 || paused_; }
  // Whether the device is closed, after a long silence.
  bool closed() const { return device_ == 0; }
  // Closes the device once it has been paused for kCloseAfterUs.
  void idle();

 private:
  explicit Sound(std::string program_name) : program_name_(std::move(program_name)) {}
  bool open_device();
  static int64_t now_ns();
  static void callback(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, size_t count);
  void follow_clock(double target_us, double speed);

  std::string program_name_;
  SDL_AudioDeviceID device_ = 0;  // 0: closed
  bool lost_ = false;             // would not open again
  // Set by the audio thread as it pauses the device, read by this one.
  std::atomic<bool> paused_{true};
  std::atomic<int64_t> paused_since_ns_{0};
  // Shared with the audio thread, under SDL's lock of the device.
  WallClock clock_;
  std::deque<Tone> tones_;    // from the one sounding or next on
  bool front_begun_ = false;  // whether the front tone has begun to play
  double position_us_ = 0;    // machine time of the next sample
  bool playing_ = false;      // false: the next buffer starts where the clock says
  double error_us_ = 0;       // smoothed: where the clock says we are, minus where we are
  int silent_buffers_ = 0;    // buffers in a row with no tone in them
  bool silent_ = false;       // muted or paused by the user
  // The main thread's own.
  size_t given_ = 0;
};

}  // namespace cga::audio
