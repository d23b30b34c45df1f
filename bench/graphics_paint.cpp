// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of one `paint`: the whole 320x200 screen from one point, and the
// three fills of a colour-pair picture (two overlapping circles), each on a
// freshly drawn screen. The aim is well under a millisecond a fill.
#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace {

struct Screen {
  cga::Machine machine;
  cga::Runtime runtime{machine, nullptr};
  cga::Runtime::Scope scope{runtime};
  Screen() { cga::set_screen(1, 1); }
};

void BM_PaintWholeScreen(benchmark::State& state) {
  Screen screen;
  float colour = 1;
  for (auto _ : state) {
    // Nothing on the screen is the border colour, so every pass fills it all.
    colour = colour == 1 ? 2 : 1;
    cga::paint(160, 100, colour, 3);
    benchmark::DoNotOptimize(screen.machine.video().memory.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintWholeScreen)->Unit(benchmark::kMicrosecond);

void BM_PaintPairPicture(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    state.PauseTiming();
    cga::clear_screen();
    cga::draw_circle(120, 100, 70);
    cga::draw_circle(200, 100, 70);
    state.ResumeTiming();
    cga::paint(80, 100, 2, 3);
    cga::paint(240, 100, 1, 3);
    cga::paint(0, 0, 3, 3);
    benchmark::DoNotOptimize(screen.machine.video().memory.data());
  }
  // Three fills a picture.
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_PaintPairPicture)->Unit(benchmark::kMicrosecond);

void BM_DrawPairCircles(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    cga::draw_circle(120, 100, 70);
    cga::draw_circle(200, 100, 70);
    benchmark::DoNotOptimize(screen.machine.video().memory.data());
  }
}
BENCHMARK(BM_DrawPairCircles)->Unit(benchmark::kMicrosecond);

}  // namespace
