// SPDX-License-Identifier: GPL-2.0-or-later
// --record in a build without recording (the web build has neither giflib
// nor FFmpeg): the option is refused before the run, as any output that can
// never be written.
#include <stdexcept>

#include "runner/outputs.h"

namespace cga {

std::unique_ptr<RunOutput> open_recording(const Options&, const std::string& path) {
  throw std::runtime_error("cannot record " + path + ": this build records nothing (the native programs do)");
}

}  // namespace cga
