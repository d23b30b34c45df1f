// SPDX-License-Identifier: GPL-2.0-or-later
// What a redraw costs in the terminal: the text view read from video memory
// and diffed against what is shown, and a graphics frame made into symbols.
#include <benchmark/benchmark.h>

#include "display/display.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/picture.h"
#include "frontends/terminal/text_cells.h"

namespace {

cga::VideoAdapter busy_text_screen() {
  cga::VideoAdapter v;
  v.reset();
  v.load_mode(cga::VideoMode::text80);
  for (int cell = 0; cell < 2000; ++cell) {
    v.memory[static_cast<size_t>(cell) * 2] = static_cast<uint8_t>(cell * 7);
    v.memory[static_cast<size_t>(cell) * 2 + 1] = static_cast<uint8_t>(cell * 13);
  }
  return v;
}

// A screen that did not change: the common case while a program waits.
void BM_TextRedrawUnchanged(benchmark::State& state) {
  const cga::VideoAdapter v = busy_text_screen();
  cga::terminal::Painter painter;
  painter.paint(cga::terminal::text_view(v, 0).grid, {});
  for (auto _ : state) {
    const cga::terminal::TextView view = cga::terminal::text_view(v, 0);
    benchmark::DoNotOptimize(painter.paint(view.grid, view.cursor));
  }
}
BENCHMARK(BM_TextRedrawUnchanged);

// Every cell new: the first paint, or after a resize.
void BM_TextRedrawFull(benchmark::State& state) {
  const cga::VideoAdapter v = busy_text_screen();
  cga::terminal::Painter painter;
  size_t bytes = 0;
  for (auto _ : state) {
    painter.forget();
    const cga::terminal::TextView view = cga::terminal::text_view(v, 0);
    bytes = painter.paint(view.grid, view.cursor).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextRedrawFull);

void BM_GraphicsSymbols(benchmark::State& state) {
  cga::VideoAdapter v;
  v.reset();
  v.load_mode(cga::VideoMode::graphics320);
  for (size_t i = 0; i < v.memory.size(); ++i) v.memory[i] = static_cast<uint8_t>(i * 31);
  const cga::Frame frame = cga::render(v, 0);
  cga::terminal::Picture picture(cga::terminal::GraphicsMode::symbols);
  for (auto _ : state) benchmark::DoNotOptimize(picture.symbols(frame, 82, 27));
}
BENCHMARK(BM_GraphicsSymbols)->Unit(benchmark::kMillisecond);

}  // namespace
