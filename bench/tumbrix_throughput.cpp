// SPDX-License-Identifier: GPL-2.0-or-later
// Headless throughput of TUMBRIX: a scripted session of 20 dropped balls,
// run as fast as the processor allows. The counter is machine seconds per
// wall second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "runner/runner.h"
#include "tumbrix/tumbrix.h"
#include "tumbrix_game.h"

namespace {

using bench::kMachineSeconds;

std::string temp_path(const std::string& name) { return bench::temp_path("tumbrix-bench", name); }
std::string write_script() { return bench::write_game_script("tumbrix-bench"); }

void BM_TumbrixTwentyBalls(benchmark::State& state) {
  const std::string script = write_script();
  // A dump keeps the runner from printing the screen; the final text is cheap.
  const std::string screen = temp_path("screen.txt");
  const std::vector<std::string> args = {"--frontend", "headless", "--keys", script, "--dump-text", screen,
                                         "--run-for", std::to_string(kMachineSeconds)};
  for (auto _ : state) {
    const int status = cga::run_program(cga::tumbrix::program, args);
    if (status != cga::kExitRunFor) state.SkipWithError("the run did not last its machine time");
  }
  state.counters["machine_s_per_wall_s"] =
      benchmark::Counter(kMachineSeconds, benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove(script);
  std::filesystem::remove(screen);
}

BENCHMARK(BM_TumbrixTwentyBalls)->Unit(benchmark::kMillisecond);

}  // namespace
