// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the screen back: a text cell as the game reads one at every step
// of its ball (char_at), the whole screen's text, and what wait-text pays a
// frame to keep the screen's text current. A text cell read that goes out
// of line again shows here first.
#include <benchmark/benchmark.h>

#include "display/font.h"
#include "display/screen_text.h"
#include "machine/machine.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace {

void fill_text(cga::VideoAdapter& v) {
  for (int i = 0; i < 2000; ++i) {
    v.memory[static_cast<size_t>(i * 2)] = static_cast<uint8_t>(33 + i % 90);
    v.memory[static_cast<size_t>(i * 2 + 1)] = static_cast<uint8_t>(i % 256);
  }
}

void fill_graphics(cga::VideoAdapter& v) {
  v.load_mode(cga::VideoMode::graphics320);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 40; ++column)
      for (int line = 0; line < 8; ++line)
        for (int px = 0; px < 8; ++px)
          if (cga::kFont[33 + (row * 40 + column) % 90][line] & (0x80 >> px))
            v.set_pixel(column * 8 + px, row * 8 + line, 2, 3);
}

// The char_at service over all 1000 cells of TUMBRIX's 40-column screen.
void BM_CharAtService(benchmark::State& state) {
  cga::Machine machine;
  cga::Runtime runtime{machine, nullptr};
  cga::Runtime::Scope scope{runtime};
  cga::set_width(40);
  fill_text(machine.video());
  for (auto _ : state) {
    float sum = 0;
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 40; ++column) sum += cga::char_at(static_cast<float>(row), static_cast<float>(column));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CharAtService);

// The one reading of a text cell (address, colours, blink) over 2000 cells.
void BM_TextCell(benchmark::State& state) {
  cga::VideoAdapter v;
  v.reset();
  fill_text(v);
  for (auto _ : state) {
    int sum = 0;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) {
        const cga::TextCell cell = cga::text_cell(v, row, column, 0);
        sum += cell.code + cell.foreground + (cell.hidden ? 1 : 0);
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TextCell);

void BM_ScreenRowsText(benchmark::State& state) {
  cga::VideoAdapter v;
  v.reset();
  fill_text(v);
  for (auto _ : state) benchmark::DoNotOptimize(cga::screen_rows(v));
}
BENCHMARK(BM_ScreenRowsText);

// Every 8x8 cell matched against the character set.
void BM_ScreenRowsGraphics(benchmark::State& state) {
  cga::VideoAdapter v;
  v.reset();
  fill_graphics(v);
  for (auto _ : state) benchmark::DoNotOptimize(cga::screen_rows(v));
}
BENCHMARK(BM_ScreenRowsGraphics);

// wait-text's look at a screen that did not change, and at one where a
// character was written since the last look.
void BM_ScreenTextLook(benchmark::State& state) {
  const bool graphics = state.range(0) != 0;
  const bool write = state.range(1) != 0;
  cga::VideoAdapter v;
  v.reset();
  if (graphics) fill_graphics(v); else fill_text(v);
  cga::ScreenText text;
  text.update(v);
  int step = 0;
  for (auto _ : state) {
    if (write) {
      const int cell = (step++ * 7) % 1000;
      if (graphics) {
        v.set_pixel((cell % 40) * 8, (cell / 40) * 8, 2, step & 3);
      } else {
        v.memory[static_cast<size_t>(cell * 2)] = static_cast<uint8_t>(step);
      }
    }
    benchmark::DoNotOptimize(text.update(v));
  }
}
BENCHMARK(BM_ScreenTextLook)->ArgNames({"graphics", "written"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
