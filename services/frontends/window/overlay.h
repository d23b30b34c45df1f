// SPDX-License-Identifier: GPL-2.0-or-later
// What the window shows over the picture, never in the machine's frame:
// short messages ("Paused", "Speed 4×") for about two seconds, the list of
// the host keys, and a mark while something records. Drawn with the
// machine's own 8x8 characters, enlarged, white on a dark translucent box.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cga::window {

// The overlay as pixels, 0xAARRGGBB (not premultiplied), to go over the
// window at `x`, `y` of its output pixels. Pixels of alpha 0 leave the
// picture as it is.
struct OverlayImage {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool empty() const { return width <= 0 || height <= 0; }
};

class Overlay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kMessageTime = std::chrono::milliseconds(2000);

  // A message, in place of the one shown.
  void message(const std::string& utf8, Clock::time_point now = Clock::now());
  void toggle_help(const std::string& utf8_lines);
  bool help_shown() const { return !help_.empty(); }
  // The recording mark, at the top right for as long as something records
  // (a video, keys): set it when that changes.
  void set_recording(bool recording);
  bool recording() const { return recording_; }
  // Lets a message expire; true when what is shown changed since the last
  // `image` (and so the window is to be drawn again).
  bool update(Clock::time_point now = Clock::now());
  // The overlay for a window of `width` x `height` output pixels, wholly
  // inside it.
  OverlayImage image(int width, int height);

 private:
  std::string message_;
  Clock::time_point message_until_{};
  std::string help_;
  bool recording_ = false;
  bool changed_ = false;
};

// Lines of UTF-8 text in the 8x8 characters, each character `scale` times
// enlarged, in a box with a margin: the pixels of `OverlayImage` without its
// place. Characters that code page 437 lacks are drawn as their nearest
// (× as x) or as ?. `scale` 0 is the small type: each character reduced to
// 4x4, its pixels' ink blended, for windows too small for the 8x8 ones.
OverlayImage text_box(const std::vector<std::string>& lines, int scale);

// `lines` wrapped to at most `columns` characters: at spaces where there
// are any, else (a long path) anywhere; a line's continuations are indented
// as far as its text after a gap of two spaces (the host keys' list), where
// that leaves room.
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, int columns);

// The box of `lines` that fits `width` x `height`: the largest scale up to
// `scale` at which the lines, wrapped, fit; the small type where none does.
OverlayImage fitted_text_box(const std::vector<std::string>& lines, int scale, int width, int height);

// The recording mark: a red dot and "REC".
OverlayImage recording_mark(int scale);

}  // namespace cga::window
