// SPDX-License-Identifier: GPL-2.0-or-later
// Typed numbers: parse_number over any text, its agreement with the printed
// form, and input_line reading a number from any keys until they run out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/machine.h"
#include "machine/pc_keys.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace {

struct KeysRanOut {};

// Types the fuzzer's bytes as keys while input_line waits, then ends it.
class Typist : public cga::Host {
 public:
  Typist(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t on_time(cga::Machine& machine) override {
    if (next_ == size_) throw KeysRanOut{};
    machine.press_key(cga::pc_keys::for_character(data_[next_++]));
    return machine.now_us();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};

void check_round_trip(float value) {
  // The printed form keeps 7 significant digits and reads back within them.
  const std::string text = cga::number_text(value);
  const auto again = cga::parse_number(text);
  if (!again) std::abort();
  const double error = std::fabs(static_cast<double>(*again) - static_cast<double>(value));
  if (error > std::fabs(static_cast<double>(value)) * 1e-6) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto value = cga::parse_number(text)) {
    if (!std::isfinite(*value)) std::abort();
    check_round_trip(*value);
  }

  cga::Machine machine;
  cga::Runtime runtime(machine, nullptr);
  cga::Runtime::Scope scope(runtime);
  Typist typist(data, size);
  machine.set_host(&typist);
  try {
    for (;;) {
      float number = 0;
      cga::input_line("N", cga::with_question, number);
      if (!std::isfinite(number)) std::abort();
    }
  } catch (const KeysRanOut&) {
  }
  machine.set_host(nullptr);
  return 0;
}
