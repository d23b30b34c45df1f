// SPDX-License-Identifier: GPL-2.0-or-later
// What a parsed key script holds, counted by the allocator rather than by
// the script's own reckoning: this executable replaces the global
// operator new and delete with ones that keep a tally of the bytes live.
// Its own executable, so that no other test runs under the tally.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "runner/script.h"

namespace {

std::atomic<size_t> live_bytes{0};

void* counted(size_t size, size_t alignment = 0) {
  void* p = nullptr;
  if (alignment > alignof(std::max_align_t)) {
    if (::posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) p = nullptr;
  } else {
    p = std::malloc(size == 0 ? 1 : size);
  }
  if (p != nullptr) live_bytes += ::malloc_usable_size(p);
  return p;
}

// The operators below hand what malloc gave back to free: GCC cannot see
// that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void uncounted(void* p) {
  if (p == nullptr) return;
  live_bytes -= ::malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t a) {
  if (void* p = counted(size, static_cast<size_t>(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { uncounted(p); }

namespace cga {
namespace {

// The largest script read. The bound is a share of the script's size; the
// sanitizers' build, whose allocator and checks make a parse of all these
// scripts take minutes, checks it at an eighth of that size.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kScriptSize = size_t{2} << 20;
#else
constexpr size_t kScriptSize = size_t{16} << 20;
#endif

// Lines of `line` up to that size.
std::string script_of(const std::string& line) {
  std::string out;
  out.reserve(kScriptSize);
  while (out.size() + line.size() <= kScriptSize) out += line;
  return out;
}

// The largest scripts of every kind of line, the shortest lines of each
// command first (where a command's own size weighs most), held by the
// parsed script at most twice the script's size.
TEST(KeyScriptMemory, ALargestScriptOfAnyLineHoldsAtMostTwiceItsSize) {
  const std::string long_text(65000, 'x');
  const struct {
    const char* what;
    std::string line;  // repeated up to the largest script
    size_t commands;   // that one line makes
  } cases[] = {
      {"key a", "key a\n", 1},
      {"key #", "key #\n", 1},
      {"key SPACE", "key SPACE\n", 1},
      {"key CTRL-A", "key CTRL-A\n", 1},
      {"key code", "key code 0 59\n", 1},
      {"key a, CRLF", "key a\r\n", 1},
      {"wait 1", "wait 1\n", 1},
      {"wait 0.05", "wait 0.05\n", 1},
      {"wait 9e9", "wait 9e9\n", 1},  // more time than a compact number holds
      {"wait 1e300", "wait 1e300\n", 1},
      {"at 1", "at 1\n", 1},
      {"at 99999", "at 99999\n", 1},
      {"at 999999999.999999", "at 999999999.999999\n", 1},
      {"stop", "stop\n", 1},
      {"snap a", "snap a\n", 1},
      {"snap long", "snap " + std::string(200, 's') + "\n", 1},
      {"type a", "type \"a\"\n", 1},
      {"type 100", "type \"" + std::string(100, 't') + "\"\n", 1},
      {"type 5000 é", "type \"" + [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "\xC3\xA9";
         return s;
       }() + "\"\n", 1},
      {"type 65000", "type \"" + long_text + "\"\n", 1},
      {"type escaped", "type \"\\\"\\\\\"\n", 1},
      {"type empty", "type \"\"\n", 0},
      {"wait-text a", "wait-text \"a\"\n", 1},
      {"wait-text 65000", "wait-text \"" + long_text + "\"\n", 1},
      {"comment", "# a comment\n", 0},
      {"blank", "\n", 0},
      {"mixed", "key a\nwait 0.05\nat 3\ntype \"ab\"\nwait-text \"Score\"\nsnap s\n# c\n\n", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = script_of(c.line);
    const size_t before = live_bytes;
    const auto commands = parse_script(script, "keys.txt");
    const size_t held = live_bytes - before;
    ASSERT_EQ(commands.size(), script.size() / c.line.size() * c.commands);
    const double per_byte = static_cast<double>(held) / static_cast<double>(script.size());
    EXPECT_LE(per_byte, 2.0) << held << " bytes held for " << script.size() << " of script, "
                             << commands.size() << " commands";
    std::printf("%-20s %9zu commands %6.2f bytes held a script byte\n", c.what, commands.size(), per_byte);
  }
}

}  // namespace
}  // namespace cga
