// SPDX-License-Identifier: GPL-2.0-or-later
// WINTEST: the window tests' own program (window_program.cpp says what it does).
#pragma once

#include "runtime/program.h"

namespace cga::wintest {
extern const Program program;
}
