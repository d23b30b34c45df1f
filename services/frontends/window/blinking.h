// SPDX-License-Identifier: GPL-2.0-or-later
// What on the screen changes with the blink phase alone, so that a frame is
// made at a phase change only where it can differ: the cursor blinks every
// kCursorBlinkFrames frames, blinking text every kBlinkFrames.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"
#include "display/sharp_scale.h"
#include "machine/video.h"

namespace cga::window {

enum class Blinking { nothing, text, cursor };

using cga::AdapterLook;

// From the adapter's state alone (a quick look at the registers, and at the
// attributes of the cells shown): the cursor, where it is shown in the text
// modes; else text, where blinking is on and a cell shown has attribute
// bit 7; else nothing.
Blinking what_blinks(const VideoAdapter& video);

// A number that changes exactly when frames of the same adapter state may
// differ: the cursor's phase, the text's, or always 0.
uint64_t blink_phase(Blinking blinking, uint64_t frame);

// The frames of one adapter state at each blink phase, each made once: the
// cursor's 4 (on or off, blinking text shown or hidden), the text's 2, or
// the one. A blinking cursor then costs no rendering at all.
class BlinkFrames {
 public:
  // The adapter's state changed: what was made is forgotten.
  void forget();
  // The frame of `video` at `frame_count`, which `blinking` describes.
  const Frame& at(const VideoAdapter& video, uint64_t frame_count, Blinking blinking);
  // The rows in which the frame `at` gave last may differ from the one it
  // gave before (all of them after `forget`): where the cursor or blinking
  // text is, found once for each phase.
  Rows changed_rows() const { return changed_; }
  // How many frames were rendered, for the figures.
  uint64_t rendered() const { return rendered_; }

 private:
  static constexpr size_t kNoSlot = 4;
  std::array<Frame, 4> frames_;
  std::array<bool, 4> made_{};
  std::array<Rows, 4> apart_{};  // rows in which each differs from the first made
  size_t first_ = kNoSlot;       // the first made since `forget`
  size_t last_ = kNoSlot;        // the one given last
  Rows changed_;
  uint64_t rendered_ = 0;
};

}  // namespace cga::window
