// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/keyboard.h"

namespace cga {

Keyboard::Arrival Keyboard::press(KeyCode key) {
  if (gate_closed_) {
    // The buffer's room is not checked here, so a key reported held can still be dropped when the
    // gate opens.
    if (held_.size() >= kHeldCapacity) return Arrival::lost;
    held_.push_back(key);
    return Arrival::held;
  }
  if (buffer_.size() >= kBufferCapacity) return Arrival::dropped_full;
  buffer_.push_back(key);
  return Arrival::buffered;
}

int Keyboard::set_gate_closed(bool closed) {
  gate_closed_ = closed;
  int dropped = 0;
  if (!closed) {
    while (!held_.empty()) {
      // With 13 keys buffered and 4 held, the first two enter and the last two are counted.
      if (buffer_.size() >= kBufferCapacity) {
        ++dropped;
      } else {
        buffer_.push_back(held_.front());
      }
      held_.pop_front();
    }
  }
  return dropped;
}

std::optional<KeyCode> Keyboard::take() {
  // Held keys don't count here: nothing comes out while they alone wait.
  if (buffer_.empty()) return std::nullopt;
  KeyCode key = buffer_.front();
  buffer_.pop_front();
  return key;
}

}  // namespace cga
