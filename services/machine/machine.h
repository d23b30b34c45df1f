// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC as the programs see it: the adapter, the keyboard, the
// speaker, the interrupt controller's mask register and the one machine clock.
// Nothing here knows about the host; front-ends attach through `Host`.
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

#include "machine/keyboard.h"
#include "machine/speaker.h"
#include "machine/video.h"

namespace cga {

class Machine;

// A front-end's view of the running machine. `on_time` is called as machine
// time moves on (at most one frame period at a time): the front-end delivers
// keys that are due, presents frames, keeps machine time in step with the
// wall clock, or ends the run by throwing. It returns the machine time (in
// microseconds) before which it has nothing to do: the machine tells it
// nothing until then. `machine.now_us()` asks for the next moment.
class Host {
 public:
  virtual ~Host() = default;
  virtual uint64_t on_time(Machine& machine) = 0;
};

// Hears every keystroke as it enters the keyboard, at its machine moment:
// the one place where every front-end's keys and the script's keys meet, so
// that what it hears is the whole input of the run.
class KeyListener {
 public:
  virtual ~KeyListener() = default;
  virtual void on_key(uint64_t us, KeyCode key) = 0;
};

// Looks at the screen for a host at the frame starts where the picture
// changed (a wait-text), without the host being told: `look` returns
// whether the host is to be told now. Most changed frames show nothing the
// host waits for, and a look costs less than telling the host.
class ScreenLook {
 public:
  virtual ~ScreenLook() = default;
  virtual bool look(const Machine& machine) = 0;
};

class Machine {
 public:
  // 14.31818 MHz dot clock over 912 x 262 dots: 59.92 frames a second.
  static constexpr double kFrameMicroseconds = 912.0 * 262.0 / 14.318181818;

  Machine();

  void set_host(Host* host) {
    host_ = host;
    wake_us_ = host_wake_us_ = host != nullptr ? 0 : kNever;
    watch_.on = false;
  }
  // A flag that a signal handler sets (a stop signal), looked at at every
  // frame start while a host is set: once it is not 0 the host is told at
  // the next frame start, whatever time it asked for. Until then a frame
  // costs a load and a compare in the clock, not a call to the host.
  void set_stop_flag(const volatile std::sig_atomic_t* flag) { stop_flag_ = flag; }
  // Asked by the host while it is told: tell it also at the first frame
  // start at which video memory or a register differs from now, before the
  // time it returns (a look at the screen has nothing new to see sooner).
  // With `look`, it looks first at each such frame start and the host is
  // told only when it says so; otherwise the next change is waited for.
  void tell_on_video_change(ScreenLook* look = nullptr);
  static constexpr uint64_t kNever = UINT64_MAX;

  // --- clock
  uint64_t now_us() const { return now_us_; }
  double now_seconds() const { return static_cast<double>(now_us_) / 1e6; }
  uint64_t frame_count() const { return frame_at(now_us_); }
  static uint64_t frame_at(uint64_t us) { return static_cast<uint64_t>(static_cast<double>(us) / kFrameMicroseconds); }
  // The first microsecond of frame `frame`.
  static uint64_t frame_start(uint64_t frame);
  // Lets `us` microseconds of machine time pass, telling the host as it goes.
  void advance(uint64_t us) {
    // Most calls are a service's few microseconds while the host waits for
    // a later time: nothing to tell.
    if (wake_us_ > now_us_ && us < wake_us_ - now_us_) {
      now_us_ += us;
      return;
    }
    advance_telling(us);
  }
  // Lets machine time pass until `us` (no-op when already there).
  void advance_to(uint64_t us) {
    if (us > now_us_) advance(us - now_us_);
  }

  // --- devices
  VideoAdapter& video() { return video_; }
  const VideoAdapter& video() const { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  const Keyboard& keyboard() const { return keyboard_; }
  Speaker& speaker() { return speaker_; }
  const Speaker& speaker() const { return speaker_; }

  // --- port bus: the adapter at 3D0-3DF, the 8259A's mask at 21;
  // writes to any other port are ignored, as on the PC.
  void port_out(uint16_t port, uint8_t value);
  uint8_t pic_mask() const { return pic_mask_; }

  // A keystroke from the keyboard, as INT 9 would store it.
  void press_key(KeyCode key);
  // A listener hears every key pressed from now on, until it is removed.
  void add_key_listener(KeyListener* listener) { key_listeners_.push_back(listener); }
  void remove_key_listener(KeyListener* listener);

 private:
  void advance_telling(uint64_t us);
  void tell_host();
  // Whether the frame start just passed has something for the host; if
  // not, the screen's look there is the one the next is compared with.
  bool frame_news();
  // Makes frame_us_ the first frame start after now.
  void to_next_frame();
  bool video_changed() const { return !watch_.look.still(video_); }
  bool frame_looks() const { return watch_.on || stop_flag_ != nullptr; }
  void full_buffer_beep();

  VideoAdapter video_;
  Keyboard keyboard_;
  Speaker speaker_;
  uint8_t pic_mask_ = 0;
  std::vector<KeyListener*> key_listeners_;
  uint64_t now_us_ = 0;
  Host* host_ = nullptr;
  uint64_t wake_us_ = kNever;       // when the host or a frame's look is next due; never while the host is told
  uint64_t host_wake_us_ = kNever;  // the time the host asked for
  // The next frame start at which the watch and the stop flag are looked
  // at (frame frame_index_'s first microsecond), kept from one to the next.
  uint64_t frame_us_ = 0;
  uint64_t frame_index_ = 0;
  const volatile std::sig_atomic_t* stop_flag_ = nullptr;
  // The video state when the host asked to be told of its changes.
  struct VideoWatch {
    bool on = false;
    AdapterLook look;
    ScreenLook* looker = nullptr;
  } watch_;
};

}  // namespace cga
