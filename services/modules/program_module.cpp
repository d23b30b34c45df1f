#include "modules/program_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace cga {

void* module_entry(const char* file, const char* entry, std::string& error) {
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "cannot find this program's folder: " + failed.message();
    return nullptr;
  }
  const std::filesystem::path path = exe.parent_path().parent_path() / "lib" / "cga-programs" / file;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : path.string() + ": cannot be opened";
    return nullptr;
  }
  void* address = ::dlsym(handle, entry);
  if (address == nullptr) error = path.string() + " is not a module of this build";
  return address;
}

}  // namespace cga
