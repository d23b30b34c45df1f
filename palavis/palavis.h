// SPDX-License-Identifier: GPL-2.0-or-later
// PALAVIS: the 320x200 mode with its colour switch set, through every
// pair of background colour (1 to 15) and palette number (0 to 7), each
// shown beside two overlapping circles painted in the three drawing colours.
#pragma once

#include "runtime/program.h"

namespace cga::palavis {

extern const Program program;

}  // namespace cga::palavis
