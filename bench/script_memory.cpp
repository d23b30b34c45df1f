// SPDX-License-Identifier: GPL-2.0-or-later
// What a parsed key script holds, against its size, for the largest
// scripts there are (16 MiB): long `type` lines, and the shortest lines of
// each command. Reported as "held/byte": bytes the parsed script holds
// (its commands and its shared text buffer) per byte of script.
#include <benchmark/benchmark.h>

#include <string>

#include "runner/script.h"

namespace {

constexpr size_t kScriptLimit = 16 << 20;  // the largest key script read

// Lines of `line` up to about 16 MiB.
std::string script_of(const std::string& line) {
  std::string out;
  while (out.size() + line.size() <= kScriptLimit) out += line;
  return out;
}

void parse(benchmark::State& state, const std::string& line) {
  const std::string script = script_of(line);
  size_t bytes = 0;
  for (auto _ : state) {
    const auto commands = cga::parse_script(script, "bench");
    bytes = commands.held_bytes();
    benchmark::DoNotOptimize(commands.size());
  }
  state.counters["held/byte"] = static_cast<double>(bytes) / static_cast<double>(script.size());
  state.counters["script MiB"] = static_cast<double>(script.size()) / (1 << 20);
}

void BM_LongTypeLines(benchmark::State& state) { parse(state, "type \"" + std::string(65000, 'x') + "\"\n"); }
void BM_KeyLines(benchmark::State& state) { parse(state, "key a\n"); }
void BM_WaitLines(benchmark::State& state) { parse(state, "wait 1\n"); }
void BM_AtLines(benchmark::State& state) { parse(state, "at 1\n"); }

}  // namespace

BENCHMARK(BM_LongTypeLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeyLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WaitLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AtLines)->Unit(benchmark::kMillisecond)->Iterations(3);
