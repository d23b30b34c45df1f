// SPDX-License-Identifier: GPL-2.0-or-later
// A program that runs until it is stopped, at about ten times the wall
// clock's pace in machine time (a real sleep between its pauses), so that a
// test can stop it in the middle of its run with dumps, sound and a
// recording that stay small. It marks the moment it has started, after its
// first text and tone, in the file $CGA_STOPTEST_STARTED, and the moment it
// has run 300 rounds (about 3 s of machine time: more WAV data than a pipe
// holds) in $CGA_STOPTEST_RUN_LONG.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "runner/runner.h"
#include "runtime/services.h"

namespace {

void main_routine() {
  cga::set_color(14, 1, 2);
  cga::clear_screen();
  cga::print_text("Running until stopped");
  cga::sound(440, 2);
  for (int round = 0;; ++round) {
    const char* mark = round == 2 ? std::getenv("CGA_STOPTEST_STARTED") : round == 300 ? std::getenv("CGA_STOPTEST_RUN_LONG") : nullptr;
    if (mark != nullptr) ::close(::creat(mark, 0644));
    ::usleep(1000);
    cga::count_pause(15);
    cga::inkey();
  }
}

const cga::Program program{"STOPTEST", &main_routine, nullptr};

}  // namespace

int main(int argc, char** argv) { return cga::run_as_process(program, argc, argv); }
