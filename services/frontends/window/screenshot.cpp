// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "runner/dumps.h"

namespace cga::window {

namespace {

// What `xdg-user-dir PICTURES` says, or empty.
std::string xdg_pictures() {
  FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // A failed command, such as a missing xdg-user-dir, counts as no answer even if it printed
  // something.
  if (pclose(pipe) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

std::string screenshot_folder(const std::string& out_dir, bool out_dir_given) {
  // The user's own folder is returned as given; only the pictures folder is created below.
  if (out_dir_given) return out_dir;
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr ? home_env : "";
  std::string folder = xdg_pictures();
  // xdg-user-dir names the home folder itself where no pictures folder is set.
  std::error_code error;
  // A relative answer is refused too. equivalent compares what is on disk, so a trailing slash or
  // a symbolic link to the home folder still matches; its failure, as for a missing folder, counts
  // as different.
  if (folder.empty() || folder.front() != '/' ||
      (!home.empty() && std::filesystem::equivalent(folder, home, error))) {
    if (home.empty()) return ".";
    folder = home + "/Pictures";
  }
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot make the pictures folder " + folder + ": " + error.message());
  return folder;
}

// Both sides must reach the minimum, else both are replaced, which keeps the shape: 1600 x 1000
// gives 1408 x 1152, not 1600 x 1152.
Size screenshot_size(Size picture) {
  if (picture.width >= kSeenWidth && picture.height >= kSeenHeight) return picture;
  return {kSeenWidth, kSeenHeight};
}

std::string save_screenshot(const std::string& folder, const std::string& name, const Frame& frame, Size size) {
  const std::string path = numbered_screenshot_path(folder, name);
  write_png_pixels(path, size.width, size.height, frame_as_seen(frame.pixels, size.width, size.height));
  return path;
}

}  // namespace cga::window
