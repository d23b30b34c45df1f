// What on the screen changes with the blink phase alone, so that a frame is
// made at a phase change only where it can differ: the cursor blinks every
// kCursorBlinkFrames frames, blinking text every kBlinkFrames.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"
#include "machine/video.h"

namespace cga::window {

enum class Blinking { nothing, text, cursor };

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
  void forget() { made_ = {}; }
  // The frame of `video` at `frame_count`, which `blinking` describes.
  const Frame& at(const VideoAdapter& video, uint64_t frame_count, Blinking blinking);
  // How many frames were rendered, for the figures.
  uint64_t rendered() const { return rendered_; }

 private:
  std::array<Frame, 4> frames_;
  std::array<bool, 4> made_{};
  uint64_t rendered_ = 0;
};

}  // namespace cga::window
