// SPDX-License-Identifier: GPL-2.0-or-later
// The game the TUMBRIX benchmarks play: the title, the start prompt, then a
// space every 4 seconds of machine time, each dropping a ball or, after an
// X bucket, starting the next game.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

inline constexpr int kBalls = 20;
inline constexpr double kSecondsPerBall = 4.0;
inline constexpr double kMachineSeconds = 12.0 + kBalls * kSecondsPerBall + 2.0;

// A file of the benchmark's own in the temporary folder.
inline std::string temp_path(const std::string& prefix, const std::string& name) {
  return (std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" + name)).string();
}

// Writes the game's key script; returns its path.
inline std::string write_game_script(const std::string& prefix) {
  const std::string path = temp_path(prefix, "keys.txt");
  std::ofstream out(path);
  out << "wait-text \"<Q> to quit\"\nkey SPACE\n";
  for (int ball = 0; ball < kBalls; ++ball) out << "wait " << kSecondsPerBall << "\nkey SPACE\n";
  return path;
}

}  // namespace bench
