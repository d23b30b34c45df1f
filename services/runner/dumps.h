// SPDX-License-Identifier: GPL-2.0-or-later
// What a run leaves behind: the screen as text, the video memory, the state
// as JSON and the frame as PNG (the tone log and the WAV file are written
// as the run goes: runner/tone_files.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "output/output_file.h"
#include "runtime/runtime.h"

namespace cga {

struct RunStatus {
  bool ended = false;     // the program has ended
  std::string report;     // a failing service's report
};

std::string screen_text(const Machine& machine);                 // UTF-8, a line a row
std::string state_json(const Machine& machine, const Runtime& runtime, const RunStatus& status);

// Each throws std::runtime_error (OutputError) with a one-line message when
// the file cannot be written; every file goes through the safe writer
// (write_file, output/output_file.h), so a failure never leaves half a file.
// The frame as PNG: by default the exact 704 x 240 frame, its pixels marked
// (pHYs) as 2.4 times as tall as wide, as the monitor shows them; with
// `as_seen`, the monitor's 4:3 shape itself at 1408 x 1152 with the window's
// sharp scaling, square pixels.
void write_png(const std::string& path, const Machine& machine, bool as_seen = false);
// The same PNG as bytes, for a file opened already; throws
// std::runtime_error (naming `path`) when it cannot be encoded.
std::string png_bytes(const std::string& path, const Machine& machine, bool as_seen = false);
// Any picture of 0xRRGGBB pixels, `width` a row, as PNG; `aspect_x` by
// `aspect_y` is the pixel's shape (pHYs: pixels a unit across and down).
void write_png_pixels(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                      uint32_t aspect_x = 1, uint32_t aspect_y = 1);
// The smallest size of a screenshot as seen: twice the monitor's 704 x 576.
inline constexpr int kSeenWidth = 1408;
inline constexpr int kSeenHeight = 1152;
// The frame as the window shows it in a picture of `width` x `height`
// (the monitor's shape, sharp scaling).
std::vector<uint32_t> frame_as_seen(const std::vector<uint32_t>& frame, int width, int height);
// A screenshot the user asked for (F12): NAME-001.png, -002 and on in
// `folder`, the first name not taken, so no earlier one is overwritten.
// Returns the file's path.
std::string write_numbered_screenshot(const std::string& folder, const std::string& name, const Machine& machine);
// The first free NAME-001.png ... in `folder`.
std::string numbered_screenshot_path(const std::string& folder, const std::string& name);
// NAME.txt, NAME.bin, NAME.json and NAME.png in `folder`.
void write_snapshot(const std::string& folder, const std::string& name, const Machine& machine,
                    const Runtime& runtime, const RunStatus& status);

}  // namespace cga
