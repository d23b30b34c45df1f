// SPDX-License-Identifier: GPL-2.0-or-later
// What a front-end module (the window's, the terminal's) gives the runner.
// A module is opened with dlopen only when its front-end is chosen, so a
// run that does not use it never loads its libraries (SDL, X11, chafa...).
// It exports one function with C linkage, found by name with dlsym.
#pragma once

#include <cstddef>

#include "runner/frontend.h"

namespace cga {

struct FrontendModule {
  // The sizes of what passes between the runner and the module: a module
  // from another build is refused rather than misread.
  std::size_t options_size;
  std::size_t machine_size;
  std::size_t run_end_size;
  bool (*available)();
  std::unique_ptr<Frontend> (*make)(const Options& options, const std::string& title);
};

inline constexpr FrontendModule frontend_module(bool (*available)(),
                                                std::unique_ptr<Frontend> (*make)(const Options&, const std::string&)) {
  return FrontendModule{sizeof(Options), sizeof(Machine), sizeof(RunEnd), available, make};
}

// The name of the function each module exports: `const FrontendModule* NAME()`.
inline constexpr const char* kFrontendModuleEntry = "cga_frontend_module";

}  // namespace cga

#define CGA_FRONTEND_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
