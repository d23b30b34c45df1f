// SPDX-License-Identifier: GPL-2.0-or-later
// PLONT: a face drawn in the 320x200 mode, saved from screen memory to
// PLONT.DAT, and loaded back into the 640x200 mode and then into the
// 320x200 mode under other colours.
#pragma once

#include "runtime/program.h"

namespace cga::plont {

extern const Program program;

}  // namespace cga::plont
