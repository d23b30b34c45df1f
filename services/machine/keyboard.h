// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's keyboard path: the BIOS buffer of two-byte key codes and, in front
// of it, the keyboard's own store that holds keys while IRQ1 is masked.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace cga {

// One keystroke as the BIOS stores it: the character (0 for keys without
// one) and the scan code.
struct KeyCode {
  uint8_t character = 0;
  uint8_t scan = 0;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

class Keyboard {
 public:
  // 16 words with head == tail meaning empty: 15 keys fit.
  static constexpr size_t kBufferCapacity = 15;
  // The keyboard's FIFO while its interrupt is masked; later keys are lost.
  static constexpr size_t kHeldCapacity = 16;

  enum class Arrival { buffered, held, dropped_full, lost };

  // A key from the keyboard. With the gate closed it waits in the held store;
  // otherwise it enters the buffer, or is dropped when the buffer is full (the
  // caller sounds the BIOS's beep for `dropped_full`).
  Arrival press(KeyCode key);
  // IRQ1 gate, driven by bit 1 of the interrupt mask register. Opening it
  // delivers the held keys in the order typed; returns how many were dropped
  // at a full buffer on the way.
  int set_gate_closed(bool closed);

  std::optional<KeyCode> take();
  bool empty() const { return buffer_.empty(); }
  size_t size() const { return buffer_.size(); }
  size_t held() const { return held_.size(); }
  void clear() { buffer_.clear(); }

 private:
  std::deque<KeyCode> buffer_;
  std::deque<KeyCode> held_;
  bool gate_closed_ = false;
};

}  // namespace cga
