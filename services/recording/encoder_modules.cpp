// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/encoder_modules.h"

#include <stdexcept>

#include "modules/program_module.h"

namespace cga::recording {

namespace {

// A module's entry point, looked up once for the process (FFmpeg keeps state
// of its own that is never meant to be unloaded).
template <class Entry>
Entry entry_of(const char* file, const char* name, const char* what) {
  std::string error;
  auto* entry = reinterpret_cast<Entry>(module_entry(file, name, error));
  if (entry == nullptr) throw std::runtime_error(std::string("cannot record ") + what + ": " + error);
  return entry;
}

std::unique_ptr<Encoder> made(Encoder* encoder, const std::string& error, const char* what) {
  if (encoder == nullptr) throw std::runtime_error(error.empty() ? std::string("cannot record ") + what : error);
  return std::unique_ptr<Encoder>(encoder);
}

}  // namespace

std::unique_ptr<Encoder> make_video_encoder(int fd, bool seekable, const Settings& settings) {
#ifdef CGA_VIDEO_PACKAGE
  // Packaged apart, so that nobody gets FFmpeg who records no video.
  if (find_module(kVideoModuleName).empty())
    throw std::runtime_error("cannot record video: install the package " CGA_VIDEO_PACKAGE
                             " (the video recorder is not installed)");
#endif
  static const auto entry = entry_of<MakeVideoEncoderFn>(kVideoModuleName, kVideoModuleEntry, "video");
  std::string error;
  return made(entry(fd, seekable, &settings, &error), error, "video");
}

std::unique_ptr<Encoder> make_gif_encoder(int fd, const std::string& path) {
  static const auto entry = entry_of<MakeGifEncoderFn>(kGifModuleName, kGifModuleEntry, "a GIF");
  std::string error;
  return made(entry(fd, &path, &error), error, "a GIF");
}

}  // namespace cga::recording
