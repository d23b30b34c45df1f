// SPDX-License-Identifier: GPL-2.0-or-later
// The window tests' program as an executable, like the seven programs'.
#include "runner/runner.h"
#include "window_program.h"

int main(int argc, char** argv) { return cga::run_program(cga::wintest::program, argc, argv); }
