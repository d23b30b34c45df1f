// SPDX-License-Identifier: GPL-2.0-or-later
// GROMMELWICK: a boxed title, then a message and a magnification asked for
// in the 320x200 mode; the message printed on the top row and drawn again,
// enlarged, from its own pixels read back off the screen.
#pragma once

#include "runtime/program.h"

namespace cga::grommelwick {

extern const Program program;

}  // namespace cga::grommelwick
