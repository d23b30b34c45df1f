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
