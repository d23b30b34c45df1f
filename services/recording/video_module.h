// The video encoder lives in a module of its own, opened only when a video
// is asked for, so that a run that records nothing (or a GIF) never loads
// FFmpeg's libraries and starts as fast as before.
#pragma once

#include <memory>

#include "recording/encoder.h"

namespace cga::recording {

// The module's one entry point: an encoder writing to `fd` (which stays the
// caller's), or null with `*error` set to a one-line report.
using MakeVideoEncoderFn = Encoder* (*)(int fd, bool seekable, const Settings* settings, std::string* error);
inline constexpr const char* kVideoModuleName = "cga-record-video.so";
inline constexpr const char* kVideoModuleEntry = "cga_make_video_encoder";

// Opens the module from `<the executable's folder>/../lib/cga-programs/`
// and makes the encoder; throws std::runtime_error (one line).
std::unique_ptr<Encoder> make_video_encoder(int fd, bool seekable, const Settings& settings);

}  // namespace cga::recording
