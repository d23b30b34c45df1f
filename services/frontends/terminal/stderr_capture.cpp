// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "frontends/terminal/signals.h"

namespace cga::terminal {

// Points descriptor 2 at a temporary file, keeping the terminal in saved_, until release() swaps
// it back and replays the file; a negative saved_ means nothing is caught, so a second release()
// does nothing.
StderrCapture::StderrCapture() {
  if (!isatty(STDERR_FILENO)) return;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;  // then stderr stays as it is; nothing is lost
  // The duplicate keeps the temporary file open after fclose closes the stream's own descriptor.
  caught_ = dup(fileno(file));
  std::fclose(file);
  saved_ = dup(STDERR_FILENO);
  if (caught_ < 0 || saved_ < 0 || dup2(caught_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    if (caught_ >= 0) close(caught_);
    saved_ = caught_ = -1;
  }
}

StderrCapture::~StderrCapture() { release(); }

void StderrCapture::release() {
  if (saved_ < 0) return;
  // Anything still buffered goes into the file first, so it is replayed in order.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  signals::copy_fd(caught_, STDERR_FILENO);
  close(saved_);
  close(caught_);
  saved_ = caught_ = -1;
}

}  // namespace cga::terminal
