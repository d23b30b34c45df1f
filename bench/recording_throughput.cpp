// SPDX-License-Identifier: GPL-2.0-or-later
// Recording a headless game of TUMBRIX: the title, the start prompt, then a
// space every 4 seconds for 20 drops, recorded in each kind. The counter is
// machine seconds per wall second, which is how many times faster than real
// time the recording is made.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "runner/runner.h"
#include "tumbrix/tumbrix.h"
#include "tumbrix_game.h"

namespace {

using bench::kMachineSeconds;

// The name it builds carries the process id, so two benchmark processes running at once keep
// separate files.
std::string temp_path(const std::string& name) { return bench::temp_path("record-bench", name); }
std::string write_script() { return bench::write_game_script("record-bench"); }

// Each benchmark below differs only in the file name and the extra options it passes here. No
// option names the format, so for MP4, WebM and MKV only the extension differs. The script is
// written once, before timing, and every pass records to the same path.
void record(benchmark::State& state, const std::string& name, const std::vector<std::string>& more) {
  const std::string script = write_script();
  const std::string file = temp_path(name);
  std::vector<std::string> args = {"--frontend", "headless", "--keys", script, "--record", file,
                                   "--run-for", std::to_string(kMachineSeconds)};
  args.insert(args.end(), more.begin(), more.end());
  for (auto _ : state) {
    const int status = cga::run_program(cga::tumbrix::program, args);
    // The script has no end of its own that counts as success: a pass is good only if it lasts
    // until the --run-for limit.
    if (status != cga::kExitRunFor) state.SkipWithError("the recording failed");
  }
  // This kind of counter multiplies by the iterations and divides by the elapsed time. With 94
  // machine seconds a pass, 10 passes in 20 s give 47.
  state.counters["machine_s_per_wall_s"] =
      benchmark::Counter(kMachineSeconds, benchmark::Counter::kIsIterationInvariantRate);
  // Taken after the loop, so it costs no measured time, and before the file is removed below.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove(script);
  std::filesystem::remove(file);
}

void BM_RecordGif(benchmark::State& state) { record(state, "game.gif", {"--record-shape", "frame"}); }
void BM_RecordGifFourByThree(benchmark::State& state) { record(state, "game.gif", {"--record-shape", "4:3"}); }
void BM_RecordMp4(benchmark::State& state) { record(state, "game.mp4", {}); }
void BM_RecordMp4HalfRate(benchmark::State& state) { record(state, "game.mp4", {"--record-fps", "half"}); }
void BM_RecordMp4FourByThree(benchmark::State& state) { record(state, "game.mp4", {"--record-shape", "4:3"}); }
void BM_RecordWebm(benchmark::State& state) { record(state, "game.webm", {}); }
void BM_RecordMkvLossless(benchmark::State& state) { record(state, "game.mkv", {}); }

// Real time makes the rate count wall seconds; the default, the main thread's CPU time, would
// leave out waits and work done on other threads.
BENCHMARK(BM_RecordGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordGifFourByThree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordMp4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordMp4HalfRate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordMp4FourByThree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordWebm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordMkvLossless)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
