// SPDX-License-Identifier: GPL-2.0-or-later
// The display's cost per frame, and how fast the headless runner moves
// machine time for a program that polls the keyboard.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "display/display.h"
#include "runner/runner.h"
#include "runtime/services.h"

namespace {

// Fills 80x25 cells, two bytes each, with the character first and its attribute second. The second
// argument to render rises by one each pass, where the graphics benchmark keeps it at 0.
void BM_RenderText80(benchmark::State& state) {
  cga::VideoAdapter video;
  video.reset();
  for (int i = 0; i < 2000; ++i) {
    // Codes run from 33 to 122 and start over: cell 89 gets 122, cell 90 gets 33 again.
    video.memory[static_cast<size_t>(i * 2)] = static_cast<uint8_t>(33 + i % 90);
    video.memory[static_cast<size_t>(i * 2 + 1)] = static_cast<uint8_t>(i % 256);
  }
  cga::Frame frame;
  uint64_t count = 0;
  for (auto _ : state) {
    cga::render(video, count++, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderText80);

void BM_RenderGraphics320(benchmark::State& state) {
  cga::VideoAdapter video;
  video.reset();
  video.load_mode(cga::VideoMode::graphics320);
  // The product is cut to a byte, so 37 * 7 = 259 is stored as 3. As 7 is odd, all 256 values
  // occur before the pattern repeats.
  for (size_t i = 0; i < video.memory.size(); ++i) video.memory[i] = static_cast<uint8_t>(i * 7);
  cga::Frame frame;
  for (auto _ : state) {
    cga::render(video, 0, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_RenderGraphics320);

// A prompt that waits for a key, as every program's prompts do.
void polling_main() {
  cga::print_text("Press a key");
  // Only a key ends this loop, and the benchmark passes no key script, so the run lasts until its
  // --run-for limit.
  while (cga::inkey().empty()) {
  }
}
const cga::Program polling{"POLLING", &polling_main, nullptr};

void BM_HeadlessPolling(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "cga-bench-polling";
  std::filesystem::create_directories(folder);
  const std::string dump = (folder / "state.json").string();
  // Must equal the --run-for value below, since the rate is worked out from this constant.
  constexpr double kMachineSeconds = 600;
  for (auto _ : state) {
    cga::run_program(polling, {"--frontend", "headless", "--run-for", "600", "--dump-state", dump});
  }
  // kIsRate only divides by time, so the iterations are multiplied in here: 3 passes count as 1800
  // machine seconds.
  state.counters["machine_s_per_wall_s"] =
      benchmark::Counter(kMachineSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessPolling)->Unit(benchmark::kMillisecond);

}  // namespace
