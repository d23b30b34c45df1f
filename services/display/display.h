// SPDX-License-Identifier: GPL-2.0-or-later
// The picture: a pure function from the adapter's state and a frame count to
// a frame of RGB pixels, border included, and the text that the screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/video.h"

namespace cga {

// 704 x 240 frame pixels: the 640 x 200 active area at (32, 20) and the part
// of the border (overscan) that stays inside the non-blank signal in every mode.
struct Frame {
  static constexpr int kWidth = 704;
  static constexpr int kHeight = 240;
  static constexpr int kActiveX = 32;
  static constexpr int kActiveY = 20;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight);  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
  friend bool operator==(const Frame&, const Frame&) = default;
};

// The 16 RGBI colours, as 0xRRGGBB (colour 6 is the monitor's brown).
extern const std::array<uint32_t, 16> kPalette;

// Blinking text shows for 16 frames and hides for 16; the cursor blinks at
// twice that rate.
inline constexpr int kBlinkFrames = 16;
inline constexpr int kCursorBlinkFrames = 8;

void render(const VideoAdapter& video, uint64_t frame_count, Frame& out);
// Whether two adapter states give the same frames (at the same blink phase):
// the picture depends on the memory and the registers and nothing else.
bool same_picture(const VideoAdapter& a, const VideoAdapter& b);
Frame render(const VideoAdapter& video, uint64_t frame_count);

// A cell of a text screen as the adapter shows it at a frame: its place in
// memory, character and colour numbers, and whether blinking hides the
// character now. Attribute bit 7 blinks while 3D8 bit 5 is set, and is the
// background's intensity otherwise.
struct TextCell {
  uint16_t address = 0;  // in characters, within the 16 KiB
  uint8_t code = 0;
  int foreground = 0;
  int background = 0;
  bool hidden = false;
};
// Inline: the picture, the text reader and the terminal read every cell of
// a screen through it, and a game reads a cell at every step of its ball.
inline TextCell text_cell(const VideoAdapter& video, int row, int column, uint64_t frame_count) {
  TextCell cell;
  cell.address = static_cast<uint16_t>((video.start_address() + row * video.crtc[1] + column) & 0x3FFF);
  cell.code = video.memory[(cell.address * 2) & 0x3FFF];
  const uint8_t attr = video.memory[(cell.address * 2 + 1) & 0x3FFF];
  const bool blink_enabled = video.mode_control & mode_bits::blink;
  cell.foreground = attr & 0x0F;
  cell.background = blink_enabled ? (attr >> 4) & 0x07 : (attr >> 4) & 0x0F;
  cell.hidden = blink_enabled && (attr & 0x80) && (frame_count / kBlinkFrames) % 2 == 1;
  return cell;
}

// The text geometry the CRT controller defines: columns from R1, rows from R6.
struct TextGeometry {
  int columns = 0;
  int rows = 0;
};
TextGeometry text_geometry(const VideoAdapter& video);

// The character codes shown, one string of `columns` bytes per row. In the
// graphics modes each 8x8 cell is matched against the character set (a cell
// that matches no glyph reads as a blank).
std::vector<std::string> screen_rows(const VideoAdapter& video);

// The character code shown at `row`, `column` (from 0), as screen_rows reads it.
int graphics_screen_code(const VideoAdapter& video, int row, int column);
inline int screen_code(const VideoAdapter& video, int row, int column) {
  if (!video.graphics()) return text_cell(video, row, column, 0).code;
  return graphics_screen_code(video, row, column);
}
// The rows screen_rows gives: 40 or 80 columns by 25 in the graphics modes,
// the CRT controller's geometry in the text mode.
TextGeometry screen_text_geometry(const VideoAdapter& video);

// The code of the glyph drawn by these 8 rows of pixels, or -1.
int match_glyph(const std::array<uint8_t, 8>& rows);

}  // namespace cga
