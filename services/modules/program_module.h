// What needs libraries of its own (the window, the terminal, the video and
// GIF encoders, PNG) is a module beside the programs, in <the executable's
// folder>/../lib/cga-programs/ (build/lib/ in the build tree, PREFIX/lib/
// installed), opened with dlopen only when first needed: a run that does
// not use it never loads its libraries.
#pragma once

#include <string>

namespace cga {

// The address of `entry` in the module `file` of that folder, or null with
// `error` set to one line. A module is opened once and never closed: its
// code (and its libraries' state) may be used until the process ends.
void* module_entry(const char* file, const char* entry, std::string& error);

}  // namespace cga
