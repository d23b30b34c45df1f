// SPDX-License-Identifier: GPL-2.0-or-later
// HUSHLOK: masks the keyboard's interrupt at the interrupt controller for a
// pause of about 20 seconds, then shows what the keyboard held meanwhile.
#pragma once

#include "runtime/program.h"

namespace cga::hushlok {

extern const Program program;

}  // namespace cga::hushlok
