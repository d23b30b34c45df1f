// SPDX-License-Identifier: GPL-2.0-or-later
// The headless front-end: no picture, no sound, no keys of its own, and no
// sleeping. Machine time runs as fast as the processor allows; the key
// script and the dumps are everything. Stop signals are the runner's
// (runner/session.cpp), as for every front-end.
#include "runner/frontend.h"

namespace cga {

namespace {

class HeadlessFrontend : public Frontend {
 public:
  uint64_t on_time(Machine&) override { return Machine::kNever; }
};

}  // namespace

std::unique_ptr<Frontend> make_headless_frontend(const Options&) { return std::make_unique<HeadlessFrontend>(); }

}  // namespace cga
