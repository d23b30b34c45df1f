// SPDX-License-Identifier: GPL-2.0-or-later
// A command line parsed as TUMBRIX parses its own: the options it set, or
// the refusal's exit status and one-line message.
#pragma once

#include <string>
#include <vector>

#include "runner/options.h"

namespace cga::test {

struct Parse {
  int status = -1;  // -1: accepted
  std::string message;
  Options options;
};

inline Parse parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tumbrix"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parse out;
  try {
    out.options = parse_options("TUMBRIX", static_cast<int>(argv.size()), argv.data());
  } catch (const OptionsExit& e) {
    out.status = e.status;
    out.message = e.message;
  }
  return out;
}

}  // namespace cga::test
