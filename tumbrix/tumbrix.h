// SPDX-License-Identifier: GPL-2.0-or-later
// TUMBRIX: the ball-drop game. A ball sweeps along the top of a 40-column
// text screen, drops through a field of pegs on the space bar and lands in
// one of 13 coloured buckets.
#pragma once

#include "runtime/program.h"

namespace cga::tumbrix {

extern const Program program;

}  // namespace cga::tumbrix
