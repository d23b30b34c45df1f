// SPDX-License-Identifier: GPL-2.0-or-later
// A small program of the test suite's own: it exercises the text services
// the way the real programs do and is driven by key scripts.
#pragma once

#include "runtime/program.h"

namespace cga::sample {
extern const Program program;
}
