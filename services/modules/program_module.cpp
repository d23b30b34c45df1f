// SPDX-License-Identifier: GPL-2.0-or-later
#include "modules/program_module.h"

#include <dlfcn.h>

#include <system_error>

namespace cga {

std::vector<std::filesystem::path> module_folders() {
  std::vector<std::filesystem::path> folders;
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  // Two parents up from the program, then down: /opt/x/bin/prog gives /opt/x/lib/cga-programs.
  if (!failed) folders.push_back(exe.parent_path().parent_path() / "lib" / "cga-programs");
#ifdef CGA_INSTALLED_MODULES
  const std::filesystem::path installed = CGA_INSTALLED_MODULES;
  // Compared in normal form so that one folder spelt two ways is not searched and reported twice.
  if (folders.empty() || folders.front().lexically_normal() != installed.lexically_normal())
    folders.push_back(installed);
#endif
  return folders;
}

std::filesystem::path find_module(const char* file) {
  for (const std::filesystem::path& folder : module_folders()) {
    // With an error code, a folder that cannot be examined counts as not having the file instead
    // of throwing.
    std::error_code failed;
    if (std::filesystem::exists(folder / file, failed)) return folder / file;
  }
  return {};
}

// Returns null with `error` filled in on failure; on success `error` is left as it was.
void* module_entry(const char* file, const char* entry, std::string& error) {
  const std::vector<std::filesystem::path> folders = module_folders();
  if (folders.empty()) {
    error = std::string("cannot find ") + file + ": /proc/self/exe cannot be read";
    return nullptr;
  }
  std::filesystem::path path = find_module(file);
  // In none of them: dlopen's own words for the first, the others named.
  const bool missing = path.empty();
  if (missing) path = folders.front() / file;
  // RTLD_NOW makes unresolved functions fail here, where the error can be reported, and not at a
  // later call; RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
  // afterwards.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : path.string() + ": cannot be opened";
    if (missing && folders.size() > 1) {
      // Starts at 1 because the first folder is in the path just tried.
      error += " (nor in";
      for (std::size_t i = 1; i < folders.size(); ++i) error += " " + folders[i].string();
      error += ")";
    }
    return nullptr;
  }
  void* address = ::dlsym(handle, entry);
  if (address == nullptr) error = path.string() + " is not a module of this build";
  return address;
}

}  // namespace cga
