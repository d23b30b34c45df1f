// SPDX-License-Identifier: GPL-2.0-or-later
// Runs one program: reads the runner's options, picks the front-end, plays
// the key script, and writes the dumps at the end.
#pragma once

#include <string>
#include <vector>

#include "runtime/program.h"

namespace cga {

// Exit statuses of a run.
inline constexpr int kExitEnded = 0;        // the program ended itself
inline constexpr int kExitFailed = 1;       // a failing service
inline constexpr int kExitUsage = 2;        // bad options, script or settings; an output that cannot be written
inline constexpr int kExitRunFor = 3;       // --run-for stopped it
inline constexpr int kExitWaitText = 4;     // a wait-text of the script was never met
inline constexpr int kExitClosed = 5;       // the user closed the window
// A signal ends the run with 128 + the signal's number.

int run_program(const Program& program, int argc, char** argv);
// The same as a process's whole life (an executable's main): the stop
// signals stay heard until the process has exited, so that one that comes
// as it ends, with every output written, leaves the run's exit status.
int run_as_process(const Program& program, int argc, char** argv);
int run_program(const Program& program, const std::vector<std::string>& args);

}  // namespace cga
