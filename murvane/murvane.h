// SPDX-License-Identifier: GPL-2.0-or-later
// MURVANE: the 80-column text mode reprogrammed into 100 rows of cells two
// scan lines high, filled with shade bands coloured in rings.
#pragma once

#include "runtime/program.h"

namespace cga::murvane {

extern const Program program;

}  // namespace cga::murvane
