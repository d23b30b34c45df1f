// SPDX-License-Identifier: GPL-2.0-or-later
// What a headless run shows, frame by frame, for comparing recordings with:
// the runner's session with a front-end that keeps a hash of the picture at
// each frame, taken where a recording takes it (the first moment of the frame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "runtime/program.h"

namespace cga::test {

// The title, then a game of TUMBRIX: two balls dropped, the second caught on
// its way down, so the border changes, the score counts up with its tones and
// the ball sweeps and falls.
inline constexpr const char* kGame = R"(
wait-text "<Q> to quit"
key SPACE
key SPACE
wait-text "Score: 10 "
wait 1.0
key SPACE
wait 0.6
)";
inline constexpr double kGameSeconds = 15.26;

struct HeadlessFrames {
  std::vector<uint64_t> hashes;  // by frame number from 0
  uint64_t end_us = 0;           // machine time at the end, or the last tone's end
  Frame last;                    // the picture at the end
};

uint64_t picture_hash(const uint32_t* pixels, size_t count);
HeadlessFrames headless_frames(const Program& program, const std::string& script, double run_for);
uint64_t frame_start_us(uint64_t frame);

// How a picture of the frame at `width` x `height` (the whole picture, no
// bars), made without blends, compares with the frame, from the areas alone:
// each picture pixel's square, mapped back onto the frame (exactly, in whole
// numbers), covers one frame pixel or straddles a seam. Within one it must
// show that pixel; on a seam one of the frame pixels it covers, and the one
// under its centre (the nearer). The window tests' compare_window is the same
// judgement for pictures that may blend.
struct ScaledComparison {
  int wrong_inside = 0;  // within one frame pixel, another colour
  int wrong_seams = 0;   // on a seam, none of the frame pixels it covers
  int not_nearer = 0;    // on a seam, a frame pixel it covers but not the one under its centre
  int seams = 0;         // picture pixels that straddle a seam
  std::string first_fault;
  bool same() const { return wrong_inside == 0 && wrong_seams == 0 && not_nearer == 0; }
};
ScaledComparison compare_unblended(const uint32_t* picture, int width, int height, const Frame& frame);

// A program's executable in build/bin.
std::string program_path(const std::string& program);
// A program run by its executable in build/bin with `args`; its exit status.
int run_binary(const std::string& program, const std::vector<std::string>& args);
// The standard output of a shell command (ffprobe, ffmpeg).
std::string command_output(const std::string& command);

}  // namespace cga::test
