// SPDX-License-Identifier: GPL-2.0-or-later
// F12's screenshots: the picture as the window shows it, at the monitor's
// 4:3 shape, into --out when given, else into the user's pictures folder.
#pragma once

#include <string>

#include "display/display.h"
#include "frontends/window/layout.h"

namespace cga::window {

// The folder for screenshots: `out_dir` when the user gave one, else the
// pictures folder (`xdg-user-dir PICTURES`; ~/Pictures where that names
// none or only the home folder), made if it is missing.
std::string screenshot_folder(const std::string& out_dir, bool out_dir_given);

// The size of a screenshot of a window whose picture is `picture`: the
// picture's own size, but at least 1408 x 1152.
Size screenshot_size(Size picture);

// Writes `frame` sharp-scaled to `size` as NAME-001.png (the next free
// number) in `folder`; returns the file's path. Throws std::runtime_error
// with a one-line message.
std::string save_screenshot(const std::string& folder, const std::string& name, const Frame& frame, Size size);

}  // namespace cga::window
