// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/host_controls.h"

#include <cstdio>
#include <iterator>

namespace cga::window {

// Keeps the host's pause, mute and speed state, each change answering with the message to show.
// speed_ holds its value while unbounded_ or fast_forward_ is set, so speed() tells the rate in
// force.
std::string HostControls::toggle_pause() {
  paused_ = !paused_;
  return paused_ ? "Paused" : "Running";
}

std::string HostControls::faster() {
  if (!unbounded_) {
    bool stepped = false;
    for (double step : kSteps) {
      if (step > speed_) {
        speed_ = step;
        stepped = true;
        break;
      }
    }
    // Reached from 8 or above; from 3 the loop has already stopped at 4.
    if (!stepped) unbounded_ = true;
  }
  return speed_message();
}

std::string HostControls::slower() {
  // Coming back from unbounded gives 8, even where the speed before was higher.
  if (unbounded_) {
    unbounded_ = false;
    speed_ = kSteps[std::size(kSteps) - 1];
  } else {
    // The largest step below the speed; the first step is the floor, but a
    // slower --speed stays as it is.
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it) {
      if (*it < speed_) {
        speed_ = *it;
        break;
      }
    }
  }
  return speed_message();
}

std::string HostControls::toggle_mute() {
  muted_ = !muted_;
  return muted_ ? "Muted" : "Sound on";
}

std::optional<double> HostControls::speed() const {
  if (unbounded_ || fast_forward_) return std::nullopt;
  return speed_;
}

// Fast-forward is left out here: while it is held, this still names the chosen step.
std::string HostControls::speed_message() const {
  if (unbounded_) return "Speed: as fast as it goes";
  char text[48];
  std::snprintf(text, sizeof text, "Speed %g\u00D7", speed_);
  return text;
}

}  // namespace cga::window
