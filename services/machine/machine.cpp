// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/machine.h"

#include <algorithm>
#include <cmath>

namespace cga {

Machine::Machine() { video_.reset(); }

uint64_t Machine::frame_start(uint64_t frame) {
  auto us = static_cast<uint64_t>(std::ceil(static_cast<double>(frame) * kFrameMicroseconds));
  while (us > 0 && frame_at(us - 1) >= frame) --us;
  while (frame_at(us) < frame) ++us;
  return us;
}

void Machine::advance_telling(uint64_t us) {
  // Step at most a frame at a time so that a front-end can show frames and
  // deliver keys in the middle of a long pause. A host that calls back into
  // the clock only moves time on; it is not told again.
  const auto frame = static_cast<uint64_t>(kFrameMicroseconds);
  while (us > 0) {
    const uint64_t step = std::min(us, frame);
    now_us_ += step;
    us -= step;
    if (host_ == nullptr || now_us_ < wake_us_) continue;
    if (now_us_ < host_wake_us_ && !frame_news()) {
      // A frame start with nothing for the host: the next.
      to_next_frame();
      wake_us_ = std::min(host_wake_us_, frame_us_);
      continue;
    }
    tell_host();
  }
}

bool Machine::frame_news() {
  if (stop_flag_ != nullptr && *stop_flag_ != 0) return true;
  if (!watch_.on || !video_changed()) return false;
  if (watch_.looker == nullptr) return true;
  watch_.look = AdapterLook::of(video_);
  return watch_.looker->look(*this);
}

void Machine::to_next_frame() {
  if (now_us_ < frame_us_) return;
  // Mostly the frame start just passed (a look is due at every one): the
  // next is 16,688 or 16,689 us on, as frame_at tells.
  if (now_us_ - frame_us_ < static_cast<uint64_t>(kFrameMicroseconds)) {
    // (frame_at's arithmetic on signed numbers, as the processor converts
    // them in one instruction: the same for any time below 2^63 us.)
    const auto at = [](uint64_t t) {
      return static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(t)) / kFrameMicroseconds));
    };
    const uint64_t next = frame_index_ + 1;
    uint64_t us = frame_us_ + static_cast<uint64_t>(kFrameMicroseconds);
    while (at(us) < next) ++us;
    while (at(us - 1) >= next) --us;
    frame_index_ = next;
    frame_us_ = us;
    return;
  }
  frame_index_ = frame_count() + 1;
  frame_us_ = frame_start(frame_index_);
}

void Machine::tell_host() {
  watch_.on = false;
  wake_us_ = kNever;
  // A host that throws is told again at the next moment, as before the
  // throw. A guard's destructor and not a catch and a rethrow: every run that
  // ends at its time throws through here, and a rethrow searches all the
  // frames above for their handler a second time.
  struct Rewind {
    Machine& machine;
    bool told = false;
    ~Rewind() {
      if (!told) machine.wake_us_ = machine.host_wake_us_ = 0;
    }
  } rewind{*this};
  host_wake_us_ = host_->on_time(*this);
  rewind.told = true;
  wake_us_ = host_wake_us_;
  if (frame_looks()) {
    to_next_frame();
    wake_us_ = std::min(wake_us_, frame_us_);
  }
}

void Machine::tell_on_video_change(ScreenLook* look) {
  watch_.on = true;
  watch_.look = AdapterLook::of(video_);
  watch_.looker = look;
  to_next_frame();
}

void Machine::port_out(uint16_t port, uint8_t value) {
  if (video_.port_out(port, value)) return;
  if (port == 0x21) {
    pic_mask_ = value;
    // Bit 1 masks IRQ1: the keyboard keeps what is typed until it is cleared.
    const int dropped = keyboard_.set_gate_closed((value & 0x02) != 0);
    for (int i = 0; i < dropped; ++i) full_buffer_beep();
  }
}

void Machine::press_key(KeyCode key) {
  for (KeyListener* listener : key_listeners_) listener->on_key(now_us_, key);
  if (keyboard_.press(key) == Keyboard::Arrival::dropped_full) full_buffer_beep();
}

void Machine::remove_key_listener(KeyListener* listener) {
  std::erase(key_listeners_, listener);
}

void Machine::full_buffer_beep() {
  // The BIOS's short beep for a key that does not fit: about 1/8 second.
  speaker_.play(now_us_, 125000, 880.0);
}

}  // namespace cga
