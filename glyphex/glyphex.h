// SPDX-License-Identifier: GPL-2.0-or-later
// GLYPHEX: a banner and a three-line menu; choice 1 shows the code of every
// key pressed, choice 2 the character of any code from 1 to 255 typed.
#pragma once

#include "runtime/program.h"

namespace cga::glyphex {

extern const Program program;

}  // namespace cga::glyphex
