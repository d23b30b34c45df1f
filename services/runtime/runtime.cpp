// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/runtime.h"

#include <cmath>

namespace cga {

constinit thread_local Runtime* current_runtime = nullptr;

namespace {

// PCG32 (O'Neill): a small generator of good quality. A fixed seed gives the
// same sequence on every run, as an unseeded generator did on the PC.
constexpr uint64_t kRandomSeed = 0x853C49E6748FEA9BULL;
constexpr uint64_t kRandomIncrement = 0xDA3E39CB94B95BDBULL;
}  // namespace

Runtime::Runtime(Machine& machine, const DataList* data)
    : machine_(machine), data_(data), random_state_(kRandomSeed) {
  // A program starts on the screen DOS leaves it: 80-column colour text,
  // cleared, light grey on black, the cursor at the top left.
  set_screen(0, 0, 0, 0);
}

void Runtime::no_run() { throw ServiceError("services", "called outside a program run"); }

Runtime::Scope::Scope(Runtime& runtime) : previous_(current_runtime) { current_runtime = &runtime; }
Runtime::Scope::~Scope() { current_runtime = previous_; }

float Runtime::next_random() {
  const uint64_t old = random_state_;
  random_state_ = old * 6364136223846793005ULL + kRandomIncrement;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  const uint32_t value = (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
  // 24 bits fill a float's mantissa exactly: never rounds up to 1.0.
  return static_cast<float>(value >> 8) * 0x1p-24f;
}

const DataItem& Runtime::next_data(const char* service) {
  if (data_ == nullptr || data_position_ >= data_->size())
    throw ServiceError(service, "no more items in the data list");
  return (*data_)[data_position_++];
}

void Runtime::pause_counts(uint64_t passes) {
  // In whole numbers: a pause of one count at a time is called in a loop
  // thousands of times. counts * 1e6 / 1500 is never half way between two
  // microseconds, so adding half the divisor rounds it to the nearest.
  constexpr auto kCounts = static_cast<uint64_t>(kCountsPerSecond);
  static_assert(static_cast<double>(kCounts) == kCountsPerSecond);
  const auto time_of = [](uint64_t counts) { return (counts * 2'000'000 + kCounts) / (2 * kCounts); };
  const uint64_t before = paused_us_;
  counts_paused_ += passes;
  paused_us_ = time_of(counts_paused_);
  machine_.advance(paused_us_ - before);
}

void Runtime::show_report(const std::string& report) {
  try {
    if (text_.column != 1) line_end();
    write(report);
    line_end();
  } catch (const ServiceError&) {
    // The screen is in no state to show it; the report still goes to stderr.
  }
}

namespace {

// Kept out of line: every pixel and every cell a program sets passes through
// whole_argument, and the report is needed only when it fails.
[[noreturn, gnu::noinline, gnu::cold]] void refuse_argument(const char* service, const char* what, float value,
                                                           int lo, int hi) {
  const std::string name = *what ? std::string(what) + " " : std::string();
  if (std::isnan(value)) throw ServiceError(service, name + "is not a number");
  throw ServiceError(service,
                     name + number_text(value) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
}

}  // namespace

int whole_argument(const char* service, const char* what, float value, int lo, int hi) {
  const float rounded = std::round(value);
  // Written so that a NaN, which fails every comparison, is refused too.
  if (!(rounded >= static_cast<float>(lo) && rounded <= static_cast<float>(hi)))
    refuse_argument(service, what, value, lo, hi);
  return static_cast<int>(rounded);
}

}  // namespace cga
