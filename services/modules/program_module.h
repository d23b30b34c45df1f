// SPDX-License-Identifier: GPL-2.0-or-later
// What needs libraries of its own (the window, the terminal, the video and
// GIF encoders, PNG) is a module beside the programs, in <the executable's
// folder>/../lib/cga-programs/ (build/lib/ in the build tree, PREFIX/lib/
// installed), opened with dlopen only when first needed: a run that does
// not use it never loads its libraries. A program copied elsewhere (to
// ~/bin, say) has no modules beside it and uses those of the installed
// folder that the build was configured for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cga {

// The folders looked in, in order: beside the executable, then the
// installed one (where the build names one).
std::vector<std::filesystem::path> module_folders();

// The first of those folders that holds `file`, or an empty path.
std::filesystem::path find_module(const char* file);

// The address of `entry` in the module `file` of the first folder that
// holds it, or null with `error` set to one line. A module is opened once
// and never closed: its code (and its libraries' state) may be used until
// the process ends.
void* module_entry(const char* file, const char* entry, std::string& error);

}  // namespace cga
