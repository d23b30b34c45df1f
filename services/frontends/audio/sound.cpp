#include "frontends/audio/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include "frontends/audio/square_wave.h"

namespace cga::audio {

namespace {

// While a tone sounds, the sound follows the clock by playing up to 0.5%
// faster or slower (one tenth of a percent for each millisecond of
// difference): the drift between the sound card's clock and the system's
// vanishes unheard. In silence it simply jumps to where the clock says.
constexpr double kSlewUsPerPercent = 10000;
constexpr double kMaxSlew = 0.005;
constexpr double kErrorSmoothing = 0.1;
// Further off than this, even while a tone sounds, the sound jumps (after
// the machine was stalled, say by a dragged window).
constexpr double kJumpUs = 60000;
// A tone that reaches the sound after its start (the program's thread was
// held up) is played from its start, late, if it is at most this late.
constexpr double kMaxLateUs = 100000;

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
  std::unique_ptr<Sound> sound(new Sound(0));
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Sound::callback;
  want.userdata = sound.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to what the device wants, and the wave
  // is made for exactly this rate and buffer length.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  quiet.reset();
  if (device == 0) {
    std::cerr << program_name << ": no sound: " << SDL_GetError() << "\n";
    return nullptr;  // the destructor ends the audio subsystem
  }
  sound->device_ = device;
  SDL_PauseAudioDevice(device, 0);
  return sound;
}

Sound::~Sound() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Sound::follow(const WallClock& clock) {
  ScopedLock lock(device_);
  clock_ = clock;
}

void Sound::add(const std::vector<Tone>& timeline) {
  if (given_ >= timeline.size()) return;
  ScopedLock lock(device_);
  for (; given_ < timeline.size(); ++given_) tones_.push_back(timeline[given_]);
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

void Sound::fill(int16_t* out, size_t count) {
  if (!clock_.started || silent_) {
    std::memset(out, 0, count * sizeof(int16_t));
    // Silent (muted, paused, unbounded speed), the tones still pass: what
    // waits to be played stays a few tones long, however long it lasts.
    if (silent_) {
      const double target = clock_.machine_now() - kLatencyUs * clock_.speed;
      while (!tones_.empty() && static_cast<double>(tones_.front().end_us()) <= target) tones_.pop_front();
    }
    return;
  }
  const double speed = clock_.speed;
  const double target = clock_.machine_now() - kLatencyUs * speed;
  const double span = 1e6 / kRate * speed * static_cast<double>(count);
  if (!playing_) {
    position_us_ = target;
    playing_ = true;
  }
  // A tone that came late starts whole rather than cut.
  if (!tones_.empty() && !front_begun_) {
    const auto start = static_cast<double>(tones_.front().start_us);
    if (start < position_us_ && position_us_ - start <= kMaxLateUs * speed) position_us_ = start;
  }
  while (!tones_.empty() && static_cast<double>(tones_.front().end_us()) <= position_us_) {
    tones_.pop_front();
    front_begun_ = false;
  }
  const double next_start = tones_.empty() ? HUGE_VAL : static_cast<double>(tones_.front().start_us);
  double step_us = 1e6 / kRate * speed;
  if (next_start >= std::max(position_us_, target) + span) {
    // Silent from here to there: no one hears the jump.
    position_us_ = target;
    error_us_ = 0;
  } else {
    double error = target - position_us_;
    if (std::abs(error) > kJumpUs * speed) {
      position_us_ = target;
      error = 0;
      error_us_ = 0;
    }
    // Callbacks come at uneven moments; follow the average difference.
    error_us_ += kErrorSmoothing * (error - error_us_);
    const double slew = std::clamp(error_us_ / (kSlewUsPerPercent * speed) / 100.0, -kMaxSlew, kMaxSlew);
    step_us *= 1.0 + slew;
  }
  const double end_us = position_us_ + step_us * static_cast<double>(count);
  if (!tones_.empty() && static_cast<double>(tones_.front().start_us) < end_us) front_begun_ = true;
  square_wave(tones_, position_us_, step_us, out, count);
  position_us_ += step_us * static_cast<double>(count);
}

}  // namespace cga::audio
