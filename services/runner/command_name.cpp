// SPDX-License-Identifier: GPL-2.0-or-later
// Apart from the options: the front-end modules use it too, and they link
// nothing else of the runner.
#include <cctype>

#include "runner/options.h"

namespace cga {

std::string command_name(const std::string& program_name) {
  std::string lower;
  for (char c : program_name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace cga
