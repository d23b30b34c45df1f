// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's key reader over any bytes from the terminal: whatever came
// before, a pause, a key and Ctrl+C always arrive, each take in bounded
// time (libFuzzer's timeout is the bound).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontends/terminal/key_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cga::terminal::KeyAction;
  using cga::terminal::KeyReader;
  KeyReader reader;
  auto now = KeyReader::Clock::time_point{} + std::chrono::hours(1);
  // The first byte of each chunk says how long after the last it came and
  // how long the chunk is, so that bursts and pauses are fuzzed too.
  size_t i = 0;
  while (i < size) {
    const uint8_t control = data[i++];
    now += std::chrono::milliseconds(control & 0x0F) * 8;
    const size_t length = std::min<size_t>(size - i, 1u + (control >> 4) * 17u);
    reader.push(std::string_view(reinterpret_cast<const char*>(data + i), length), now);
    reader.take(false, now);
    i += length;
  }
  // A pause, looked at as the front-end does: when it starts and when the
  // reader said it would decide what waits.
  reader.take(false, now);
  if (const auto decide = reader.decide_at()) now = std::max(now, *decide);
  reader.take(false, now);
  now += std::chrono::seconds(1);
  reader.take(false, now);
  reader.push("a\x03", now);
  bool key = false, stop = false;
  for (int n = 0; n < 4 && !stop; ++n) {
    for (const KeyAction& action : reader.take(false, now)) {
      key = key || (action.kind == KeyAction::Kind::key && action.key.character == 'a');
      stop = stop || action.kind == KeyAction::Kind::stop;
    }
    now += std::chrono::milliseconds(100);
  }
  if (!key || !stop) std::abort();
  return 0;
}
