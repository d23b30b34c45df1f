// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/blinking.h"

#include <algorithm>

#include "display/display.h"

namespace cga::window {

Blinking what_blinks(const VideoAdapter& video) {
  if (!(video.mode_control & mode_bits::enable) || video.graphics()) return Blinking::nothing;
  const TextGeometry geometry = text_geometry(video);
  const int cells = geometry.columns * geometry.rows;
  if (cells <= 0) return Blinking::nothing;
  const int start = video.start_address();
  if (!video.cursor_hidden()) {
    // Shown on some scan line of its row (the range may wrap past the
    // row's end), in a cell on the screen.
    const int row_lines = (video.crtc[9] & 0x1F) + 1;
    const int first = video.crtc[10] & 0x1F;
    const int last = video.crtc[11] & 0x1F;
    const bool on_a_line = first > last || first < row_lines;
    const int offset = (video.cursor_address() - start) & 0x3FFF;
    if (on_a_line && offset < cells) return Blinking::cursor;
  }
  if (!(video.mode_control & mode_bits::blink)) return Blinking::nothing;
  for (int cell = 0; cell < std::min(cells, 0x2000); ++cell)
    if (video.memory[static_cast<size_t>(((start + cell) * 2 + 1) & 0x3FFF)] & 0x80) return Blinking::text;
  return Blinking::nothing;
}

uint64_t blink_phase(Blinking blinking, uint64_t frame) {
  switch (blinking) {
    case Blinking::cursor:
      return frame / kCursorBlinkFrames;
    case Blinking::text:
      return frame / kBlinkFrames;
    case Blinking::nothing:
      break;
  }
  return 0;
}

namespace {

// The rows in which two frames differ.
Rows rows_apart(const Frame& a, const Frame& b) {
  Rows out = Rows::none();
  for (int y = 0; y < Frame::kHeight; ++y) {
    const auto row = a.pixels.begin() + static_cast<long>(y) * Frame::kWidth;
    if (std::equal(row, row + Frame::kWidth, b.pixels.begin() + static_cast<long>(y) * Frame::kWidth)) continue;
    out.first = std::min(out.first, y);
    out.last = y;
  }
  return out;
}

}  // namespace

void BlinkFrames::forget() {
  made_ = {};
  first_ = kNoSlot;
  last_ = kNoSlot;
}

const Frame& BlinkFrames::at(const VideoAdapter& video, uint64_t frame_count, Blinking blinking) {
  const uint64_t phase = blink_phase(blinking, frame_count);
  // Cursor phases repeat every 4 (text blinks at half the cursor's rate).
  const size_t slot = blinking == Blinking::cursor ? phase % 4 : blinking == Blinking::text ? phase % 2 : 0;
  if (!made_[slot]) {
    render(video, frame_count, frames_[slot]);
    made_[slot] = true;
    ++rendered_;
    if (first_ == kNoSlot) first_ = slot;
    apart_[slot] = slot == first_ ? Rows::none() : rows_apart(frames_[slot], frames_[first_]);
  }
  // Two frames of the same state differ at most where either differs from the first.
  changed_ = last_ == kNoSlot ? Rows{} : apart_[slot].joined(apart_[last_]);
  last_ = slot;
  return frames_[slot];
}

}  // namespace cga::window
