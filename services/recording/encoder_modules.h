// SPDX-License-Identifier: GPL-2.0-or-later
// The GIF and video encoders live in modules of their own (giflib; FFmpeg),
// each opened only when its kind is asked for, so that a run that records
// nothing never loads their libraries and starts as fast as before.
#pragma once

#include <memory>

#include "recording/encoder.h"

namespace cga::recording {

// Each module's one entry point: an encoder writing to `fd` (which stays the
// caller's), or null with `*error` set to a one-line report.
using MakeVideoEncoderFn = Encoder* (*)(int fd, bool seekable, const Settings* settings, std::string* error);
inline constexpr const char* kVideoModuleName = "cga-record-video.so";
inline constexpr const char* kVideoModuleEntry = "cga_make_video_encoder";
using MakeGifEncoderFn = Encoder* (*)(int fd, const std::string* path, std::string* error);
inline constexpr const char* kGifModuleName = "cga-record-gif.so";
inline constexpr const char* kGifModuleEntry = "cga_make_gif_encoder";

// The encoders, from their modules in `<the executable's folder>/../lib/
// cga-programs/`; each throws std::runtime_error (one line).
std::unique_ptr<Encoder> make_video_encoder(int fd, bool seekable, const Settings& settings);
std::unique_ptr<Encoder> make_gif_encoder(int fd, const std::string& path);

}  // namespace cga::recording
