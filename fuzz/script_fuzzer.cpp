// SPDX-License-Identifier: GPL-2.0-or-later
// The key-script parser over any bytes: it accepts or refuses with a
// one-line message naming a line, never crashes, and what it accepts is
// well-formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runner/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto commands = cga::parse_script(text, "fuzz");
    int line = 0;
    for (const cga::ScriptCommand& c : commands) {
      // Lines only go forward, and every wait is a real length of time.
      if (c.line < line) std::abort();
      line = c.line;
      if (c.kind == cga::ScriptCommand::Kind::wait && !(c.seconds >= 0 && c.seconds < 1e300)) std::abort();
      if (c.kind == cga::ScriptCommand::Kind::snap && (c.text.empty() || c.text.find('/') != std::string::npos))
        std::abort();
    }
  } catch (const cga::ScriptError& e) {
    const std::string message = e.what();
    if (message.rfind("fuzz:", 0) != 0 || message.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
