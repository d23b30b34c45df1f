// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/audio/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "frontends/audio/square_wave.h"

namespace cga::audio {

namespace {

// The sound card's clock and the system's drift apart (SDL's disk driver,
// pacing itself with sleeps, by up to half a percent). The sound follows the
// system's clock only where no tone sounds, by moving through the silence:
// every tone plays at exactly the rate of the samples, so it lasts exactly as
// long as the machine made it, however long that is. Callbacks come at
// uneven moments, so the difference is followed as an average.
constexpr double kErrorSmoothing = 0.1;
// A difference that changes by more than this from one buffer to the next
// is no drift but a leap (the clock anchored anew, this thread held up): the
// sound goes where the clock says at once, even in the middle of a tone.
constexpr double kLeapUs = 60000;
// A tone that reaches the sound after its start (the program's thread was
// held up) is played from its start, late, if it is at most this late.
constexpr double kMaxLateUs = 100000;
// After this many buffers without a tone the device is paused (SDL then
// calls for nothing); by then the last tone has left the device's buffers.
constexpr int kSilentBuffersBeforePause = 3;

class ScopedLock {
 public:
  explicit ScopedLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
  ~ScopedLock() { SDL_UnlockAudioDevice(device_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

// Standard error closed for a moment: where no sound card is, the audio
// libraries that SDL tries write lines of their own, and a missing device is
// to be one line.
class QuietErrors {
 public:
  QuietErrors() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietErrors() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

std::unique_ptr<Sound> Sound::open(const std::string& program_name) {
  std::optional<QuietErrors> quiet(std::in_place);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.reset();
    std::cerr << program_name << ": no sound: " << SDL_GetError() << "\n";
    return nullptr;
  }
  std::unique_ptr<Sound> sound(new Sound(program_name));
  quiet.reset();
  if (!sound->open_device()) return nullptr;  // the destructor ends the audio subsystem
  return sound;
}

bool Sound::open_device() {
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Sound::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to what the device wants, and the wave
  // is made for exactly this rate and buffer length.
  std::optional<QuietErrors> quiet(std::in_place);
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  quiet.reset();
  if (device_ == 0) {
    std::cerr << program_name_ << ": no sound: " << SDL_GetError() << "\n";
    return false;
  }
  // Devices open paused: it stays so until a tone.
  paused_ = true;
  paused_since_ns_ = now_ns();
  return true;
}

int64_t Sound::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(WallClock::Clock::now().time_since_epoch()).count();
}

Sound::~Sound() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Sound::idle() {
  if (device_ == 0 || !paused_) return;
  if (now_ns() - paused_since_ns_ < static_cast<int64_t>(kCloseAfterUs * 1000)) return;
  // Paused, the callback is not called again until this thread resumes it.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void Sound::follow(const WallClock& clock) {
  ScopedLock lock(device_);
  clock_ = clock;
  // The silence before a program's first tone counts from when its time
  // starts to run, not from a start-up that may have been slow.
  if (paused_) paused_since_ns_ = now_ns();
}

void Sound::on_tone(const Tone& tone) {
  if (device_ == 0) {
    // Let go in a long silence: open again (the tone is then late by the
    // time that takes, if at all, and played whole). A device that no
    // longer opens leaves the rest silent, said once.
    if (lost_) return;
    playing_ = false;
    if (!open_device()) {
      lost_ = true;
      return;
    }
  }
  ScopedLock lock(device_);
  tones_.push_back(tone);
  silent_buffers_ = 0;
  if (paused_) {
    // Paused, the device still plays silence at its own pace, and SDL takes
    // the next buffer within one buffer's time: the tone, which the machine
    // makes at the clock's present, is kLatencyUs ahead of what plays.
    paused_ = false;
    playing_ = false;
    SDL_PauseAudioDevice(device_, 0);
  }
}

void Sound::add(const std::vector<Tone>& timeline) {
  for (; given_ < timeline.size(); ++given_) on_tone(timeline[given_]);
}

void Sound::set_silent(bool silent) {
  ScopedLock lock(device_);
  if (silent_ == silent) return;
  silent_ = silent;
  // Start afresh from the clock: what was due meanwhile is not played late.
  playing_ = false;
  front_begun_ = true;
}

bool Sound::played_past(uint64_t us) {
  ScopedLock lock(device_);
  // The device still holds about two buffers of what was handed over.
  const double held_us = 2.0 * kBufferSamples * 1e6 / kRate * clock_.speed;
  return playing_ && position_us_ >= static_cast<double>(us) + held_us;
}

void Sound::callback(void* self, Uint8* stream, int bytes) {
  static_cast<Sound*>(self)->fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / sizeof(int16_t));
}

// Where the next buffer starts: the clock's `target_us`, but only through
// silence; a tone once begun plays on at the samples' own rate.
void Sound::follow_clock(double target_us, double speed) {
  if (!playing_) {
    position_us_ = target_us;
    error_us_ = 0;
    playing_ = true;
  }
  const double error = target_us - position_us_;
  if (std::abs(error - error_us_) > kLeapUs * speed) {
    position_us_ = target_us;
    error_us_ = 0;
  } else {
    error_us_ += kErrorSmoothing * (error - error_us_);
  }
  // A tone that came late starts whole rather than cut.
  if (!tones_.empty() && !front_begun_) {
    const auto start = static_cast<double>(tones_.front().start_us);
    if (start < position_us_ && position_us_ - start <= kMaxLateUs * speed) {
      error_us_ += position_us_ - start;
      position_us_ = start;
    }
  }
  while (!tones_.empty() && static_cast<double>(tones_.front().end_us()) <= position_us_) {
    tones_.pop_front();
    front_begun_ = false;
  }
  // In silence up to the next tone's start: no one hears a move there.
  if (tones_.empty() || static_cast<double>(tones_.front().start_us) >= position_us_) {
    const double next_start = tones_.empty() ? HUGE_VAL : static_cast<double>(tones_.front().start_us);
    const double to = std::min(position_us_ + error_us_, next_start);
    error_us_ -= to - position_us_;
    position_us_ = to;
  }
}

void Sound::fill(int16_t* out, size_t count) {
  if (!clock_.started || silent_) {
    std::memset(out, 0, count * sizeof(int16_t));
    // Silent (muted, paused, unbounded speed), the tones still pass: what
    // waits to be played stays a few tones long, however long it lasts.
    if (silent_) {
      const double target = clock_.machine_now() - kLatencyUs * clock_.speed;
      while (!tones_.empty() && static_cast<double>(tones_.front().end_us()) <= target) tones_.pop_front();
    }
  } else {
    const double speed = clock_.speed;
    const double step_us = 1e6 / kRate * speed;
    follow_clock(clock_.machine_now() - kLatencyUs * speed, speed);
    const double end_us = position_us_ + step_us * static_cast<double>(count);
    if (!tones_.empty() && static_cast<double>(tones_.front().start_us) < end_us) front_begun_ = true;
    square_wave(tones_, position_us_, step_us, out, count);
    position_us_ = end_us;
  }
  if (!tones_.empty()) {
    silent_buffers_ = 0;
  } else if (++silent_buffers_ >= kSilentBuffersBeforePause && !paused_) {
    // Nothing to play: SDL's lock is held here and may be taken again.
    paused_since_ns_ = now_ns();
    paused_ = true;
    SDL_PauseAudioDevice(device_, 1);
  }
}

}  // namespace cga::audio
