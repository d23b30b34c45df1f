/*
 * Finds the video encoder's shared module beside the running executable, resolves its C entry
 * point once, and turns that entry's null-and-message failures into exceptions.
 */
#include "recording/video_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace cga::recording {

namespace {

MakeVideoEncoderFn load() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot record video: cannot find this program's folder");
  // The first parent drops the file name, the second its folder: /opt/x/bin/run looks in
  // /opt/x/lib/cga-programs.
  const std::filesystem::path module = exe.parent_path().parent_path() / "lib" / "cga-programs" / kVideoModuleName;
  // The module stays loaded for the rest of the process: FFmpeg keeps
  // state of its own that is never meant to be unloaded.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror clears it, so the one result is kept.
    const char* why = dlerror();
    throw std::runtime_error("cannot record video: " + std::string(why ? why : module.string()));
  }
  auto* entry = reinterpret_cast<MakeVideoEncoderFn>(dlsym(handle, kVideoModuleEntry));
  if (entry == nullptr) throw std::runtime_error("cannot record video: " + module.string() + " has no encoder");
  return entry;
}

}  // namespace

std::unique_ptr<Encoder> make_video_encoder(int fd, bool seekable, const Settings& settings) {
  // Later calls reuse the pointer; if load throws, the static stays uninitialised and the next
  // call tries again.
  static const MakeVideoEncoderFn entry = load();
  std::string error;
  Encoder* encoder = entry(fd, seekable, &settings, &error);
  if (encoder == nullptr) throw std::runtime_error(error.empty() ? "cannot record video" : error);
  return std::unique_ptr<Encoder>(encoder);
}

}  // namespace cga::recording
