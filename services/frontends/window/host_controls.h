// SPDX-License-Identifier: GPL-2.0-or-later
// The state that the host keys change while a program runs: paused or not,
// the speed step, fast-forward, mute; and the message each change shows.
// The front-end asks it what speed and sound are in force.
#pragma once

#include <optional>
#include <string>

namespace cga::window {

class HostControls {
 public:
  // The speeds of the steps; after the last, as fast as it goes.
  static constexpr double kSteps[] = {1, 2, 4, 8};

  HostControls(double speed, bool muted) : speed_(speed), muted_(muted) {}

  // Each returns the message to show: "Paused", "Speed 4×", "Muted" ...
  std::string toggle_pause();
  std::string faster();
  std::string slower();
  std::string toggle_mute();
  void hold_fast_forward(bool held) { fast_forward_ = held; }

  bool paused() const { return paused_; }
  bool muted() const { return muted_; }
  bool fast_forward() const { return fast_forward_; }
  // Machine time per wall time; nullopt for as fast as it goes.
  std::optional<double> speed() const;
  // Whether the speaker is to be heard: not paused, muted or unbounded.
  bool sound_on() const { return !paused_ && !muted_ && speed().has_value(); }
  // "Speed 2×", or "Speed: as fast as it goes" for the step after 8×.
  std::string speed_message() const;

 private:
  double speed_;             // the step's speed (or --speed's)
  bool unbounded_ = false;   // the step after the last
  bool paused_ = false;
  bool muted_ = false;
  bool fast_forward_ = false;
};

}  // namespace cga::window
