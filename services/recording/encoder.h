// SPDX-License-Identifier: GPL-2.0-or-later
// What a recording's encoder is given: the pictures in machine time, the
// speaker's tones, and the end. The recorder has already left out pictures
// that are the same as the one before, so every picture is a change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/speaker.h"

namespace cga::recording {

// A picture of `width` x `height` pixels, 0xRRGGBB, a row after another.
// `first_row` to `last_row` are the rows that may differ from the picture
// before (all of them in the first).
// The pixels are shared, not copied (675 KiB a frame), and may change after
// the call: an encoder takes what it needs from them at once.
struct Picture {
  int width = 0;
  int height = 0;
  std::shared_ptr<const std::vector<uint32_t>> pixels;
  int first_row = 0;
  int last_row = 0;
};

enum class Kind { gif, mp4, mkv, webm };

struct Settings {
  std::string path;
  Kind kind = Kind::gif;
  bool four_by_three = false;  // the picture scaled to the monitor's shape
  bool half_rate = false;      // video: every second frame
};

// What --record-shape and --record-fps ask for, for a recording into `path`
// (the window's key makes the same): `shape` "frame", "4:3", or empty for
// the kind's own; `fps` "full" or "half". A GIF is 4:3 unless the frame is
// asked for, since no GIF viewer honours a pixel shape; a video keeps the
// frame, its players showing it 4:3. Throws std::invalid_argument for a
// name of no kind.
Settings recording_settings(const std::string& path, const std::string& shape, const std::string& fps);

// The pictures an encoder is given for `settings`, and the shape of their
// pixels (width to height, `aspect_x`:`aspect_y`) that shows them 4:3.
struct PictureShape {
  int width = 704, height = 240;
  int aspect_x = 5, aspect_y = 12;  // a scan line is 2.4 times as tall as a pixel is wide
  bool blend = false;               // seams blended (video), or the nearer colour (GIF)
};
inline PictureShape picture_shape(const Settings& settings) {
  // Scaled to the monitor's shape: square pixels. A GIF keeps to the 16
  // colours of its palette; a video takes the blends.
  if (settings.four_by_three) return {704, 576, 1, 1, settings.kind != Kind::gif};
  // WebM states the shape as a width to show at the coded height, in whole
  // pixels: 240 scan lines would be shown 293 wide for 293 1/3 (1.2208,
  // not 1.2222). Each scan line three times, 720 lines are shown 880 wide
  // exactly, and the scan lines stay sharp.
  if (settings.kind == Kind::webm) return {704, 720, 5, 4, false};
  return {};
}

class Encoder {
 public:
  virtual ~Encoder() = default;
  // `picture` is shown from machine time `us` until the next one.
  virtual void picture(const Picture& picture, uint64_t us) = 0;
  virtual void tone(const Tone& tone) = 0;
  // Ends the recording at machine time `end_us` and writes the rest; the
  // caller commits the file. Each throws std::runtime_error with one line.
  virtual void finish(uint64_t end_us) = 0;
};

// The kind a file's name asks for (.gif, .mp4, .mkv, .webm, in any case);
// throws std::invalid_argument for any other.
Kind kind_of(const std::string& path);

}  // namespace cga::recording
