// Headless throughput of TUMBRIX: a scripted session of 20 dropped balls,
// run as fast as the processor allows. The counter is machine seconds per
// wall second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "runner/runner.h"
#include "tumbrix/tumbrix.h"

namespace {

// The title, the start prompt, then a space every 4 seconds of machine time:
// each drops a ball or, after an X bucket, starts the next game.
constexpr int kBalls = 20;
constexpr double kSecondsPerBall = 4.0;
constexpr double kMachineSeconds = 12.0 + kBalls * kSecondsPerBall + 2.0;

std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("tumbrix-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

std::string write_script() {
  const std::string path = temp_path("keys.txt");
  std::ofstream out(path);
  out << "wait-text \"<Q> to quit\"\nkey SPACE\n";
  for (int ball = 0; ball < kBalls; ++ball) out << "wait " << kSecondsPerBall << "\nkey SPACE\n";
  return path;
}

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
