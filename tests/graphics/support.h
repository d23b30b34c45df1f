// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the graphics tests: a fresh machine to call services on,
// pixels of a memory dump, a snapshot's adapter for the display, and a
// working folder for the file services.
#pragma once

#include <string>

#include "display/display.h"
#include "machine/machine.h"
#include "runtime/runtime.h"
#include "support/run.h"

namespace cga::test {

// The value of pixel (x, y) in a 16 KiB dump: two bits a pixel in mode 1,
// one in mode 2.
int pixel(const std::string& memory, int x, int y, int bits = 2);
int pixel(const VideoAdapter& video, int x, int y, int bits = 2);

// The adapter as a snapshot NAME in `folder` left it (memory and registers).
VideoAdapter snapshot_adapter(const std::string& folder, const std::string& name);

// The frame colour of screen pixel (x, y) in 320x200 terms (mode 2: x of 640).
uint32_t shown(const VideoAdapter& video, int x, int y, bool hires = false);

// Runs in a fresh folder for the length of a test, then goes back.
class InFolder {
 public:
  InFolder();
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string previous_;
  std::string path_;
};

}  // namespace cga::test
