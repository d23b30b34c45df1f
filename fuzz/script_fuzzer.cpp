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
      // A command a line, lines only go forward, every `at` is one that
      // can be written, and every text is held whole.
      if (c.line <= line) std::abort();
      line = c.line;
      using Kind = cga::ScriptCommand::Kind;
      if (c.kind == Kind::at && c.at_us > 999999999999999) std::abort();
      if (c.kind == Kind::snap && (c.text.empty() || c.text.find('/') != std::string::npos)) std::abort();
      if ((c.kind == Kind::type || c.kind == Kind::wait_text) && (c.text.empty() || c.text.size() > size))
        std::abort();
    }
  } catch (const cga::ScriptError& e) {
    const std::string message = e.what();
    if (message.rfind("fuzz:", 0) != 0 || message.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
