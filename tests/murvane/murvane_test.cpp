// SPDX-License-Identifier: GPL-2.0-or-later
// MURVANE through the headless runner: the grid in video memory, the order and
// pace of the filling, what the run leaves behind, and the frame it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "display/display.h"
#include "display/font.h"
#include "murvane/murvane.h"
#include "runner/runner.h"
#include "runtime/runtime.h"
#include "support/run.h"

namespace cga {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 100;
constexpr int kGreen = 2;

// Service calls up to the first poke, then per column and per cell.
constexpr int kSetUpCalls = 19;
constexpr int kColumnCalls = 3;
constexpr int kCellCalls = 5;
constexpr int kAllCellsCalls = kSetUpCalls + kColumns * (kColumnCalls + kRows * kCellCalls);

// Machine time in seconds at which `calls` services have been made, and a
// little more, so that a --run-for there stops within the next call.
std::string after_calls(int calls) {
  return std::to_string((calls + 0.5) * static_cast<double>(kServiceCostUs) / 1e6);
}

int char_offset(int column, int row) { return 160 * row + 2 * column; }

// The cell the rule gives, worked out on its own in double precision.
struct Cell {
  uint8_t code;
  uint8_t attribute;
};
Cell expected_cell(int column, int row) {
  constexpr uint8_t shades[] = {176, 177, 178, 219};
  const double dx = column - 40;
  const double dy = 99 - row;
  const double dy_half = std::round(dy * dy * 0.5);  // exact halves round up here
  const int ring = static_cast<int>(std::round(std::sqrt(dx * dx + dy_half) / 4));
  return {shades[(column / 10) % 4], static_cast<uint8_t>(ring % 16 + (ring > 15 ? 128 : 0))};
}

// Runs once per fixture: the grid just after its last cell and before the
// final clear, and the run to its end.
class Murvane : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    filled_ = new test::RunResult(test::run(murvane::program, "", {"--run-for", after_calls(kAllCellsCalls)}));
    ended_ = new test::RunResult(test::run(murvane::program, ""));
  }
  static void TearDownTestSuite() {
    delete filled_;
    delete ended_;
  }
  static const test::RunResult& filled() { return *filled_; }
  static const test::RunResult& ended() { return *ended_; }

 private:
  static inline test::RunResult* filled_ = nullptr;
  static inline test::RunResult* ended_ = nullptr;
};

TEST_F(Murvane, EveryCellFollowsTheRule) {
  const auto& r = filled();
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  ASSERT_EQ(r.memory.size(), 16384u);
  for (int column = 0; column < kColumns; ++column) {
    for (int row = 0; row < kRows; ++row) {
      const Cell want = expected_cell(column, row);
      ASSERT_EQ(r.byte(char_offset(column, row)), want.code) << "column " << column << " row " << row;
      ASSERT_EQ(r.byte(char_offset(column, row) + 1), want.attribute) << "column " << column << " row " << row;
    }
  }
}

TEST_F(Murvane, CellsNamedByTheirPlaceInThePicture) {
  struct Case {
    int column, row;
    uint8_t code, attribute;
    const char* what;
  };
  const Case cases[] = {
      {0, 0, 176, 132, "first cell: ring 20, red, blinking"},
      {79, 99, 219, 10, "last cell: ring 10"},
      {40, 99, 176, 0, "the centre: ring 0, black on black"},
      {0, 99, 176, 10, "left end of the bottom row: ring 10"},
      {40, 0, 176, 130, "middle of the top row: ring 18"},
      {79, 0, 219, 132, "top right corner: ring 20"},
      // Worked by hand: where the root times 0.25 ends in exactly .5, the
      // ring is the one above (halves away from zero), and beside it.
      {38, 99, 219, 1, "dx 2: root of 4 is 2, 0.5: ring 1"},
      {39, 99, 219, 0, "dx 1: root of 1, 0.25: ring 0"},
      {42, 91, 176, 2, "dx 2, dy 8: 4 + 32 = 36, root 6, 1.5: ring 2"},
      {26, 75, 178, 6, "dx 14, dy 24: 196 + 288 = 484, root 22, 5.5: ring 6"},
      {22, 27, 178, 14, "dx 18, dy 72: 324 + 2592 = 2916, root 54, 13.5: ring 14"},
      {18, 11, 177, 129, "dx 22, dy 88: 484 + 3872 = 4356, root 66, 16.5: ring 17, blinking"},
      {40, 98, 176, 0, "dy 1: 0.5 rounds to 1, root 1, 0.25: ring 0"},
  };
  const auto& r = filled();
  for (const Case& c : cases) {
    const int offset = char_offset(c.column, c.row);
    EXPECT_EQ(r.byte(offset), c.code) << c.what;
    EXPECT_EQ(r.byte(offset + 1), c.attribute) << c.what;
  }
}

TEST_F(Murvane, BlinkingCellsReachDownToTheRowsOfTheRule) {
  // Rings 16 and above carry bit 7; they form the top of each column.
  struct Case {
    int column, last_row;
  };
  const auto& r = filled();
  for (const Case c : {Case{0, 32}, Case{40, 11}, Case{79, 30}}) {
    for (int row = 0; row < kRows; ++row) {
      const bool blinking = r.byte(char_offset(c.column, row) + 1) & 0x80;
      EXPECT_EQ(blinking, row <= c.last_row) << "column " << c.column << " row " << row;
    }
  }
  int largest = 0;
  for (int offset = 1; offset < 16000; offset += 2) largest = std::max<int>(largest, r.byte(offset));
  EXPECT_EQ(largest, 132);
}

TEST_F(Murvane, FillsColumnByColumnEachFromTheTop) {
  // Stopped after the cells of columns 0 and 1 and the top half of column 2.
  const int calls = kSetUpCalls + 2 * (kColumnCalls + kRows * kCellCalls) + kColumnCalls + 50 * kCellCalls;
  const auto r = test::run(murvane::program, "", {"--run-for", after_calls(calls)});
  ASSERT_EQ(r.status, kExitRunFor) << r.err;
  auto written = [&](int column, int row) { return r.byte(char_offset(column, row)) != ' '; };
  for (int row = 0; row < kRows; ++row) {
    EXPECT_TRUE(written(0, row)) << row;
    EXPECT_TRUE(written(1, row)) << row;
    EXPECT_EQ(written(2, row), row < 50) << row;
    EXPECT_FALSE(written(3, row)) << row;
    EXPECT_FALSE(written(79, row)) << row;
  }
  // Before the first cell the registers and the border are already set.
  EXPECT_EQ(r.state.at("crtc").at(6), 100);
  EXPECT_EQ(r.state.at("border"), kGreen);
}

TEST_F(Murvane, EndsWithTheTopClearedAndTheGeometryKept) {
  const auto& r = ended();
  ASSERT_EQ(r.status, kExitEnded) << r.err;
  EXPECT_TRUE(r.state.at("ended").get<bool>());
  // The text page of 25 rows of 80 cells is the top quarter of the grid.
  for (int offset = 0; offset < 4000; offset += 2) {
    ASSERT_EQ(r.byte(offset), ' ') << offset;
    ASSERT_EQ(r.byte(offset + 1), 0x07) << offset;
  }
  EXPECT_EQ(r.memory.substr(4000, 12000), filled().memory.substr(4000, 12000));

  const auto& crtc = r.state.at("crtc");
  const int vertical[] = {127, 6, 100, 112, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(crtc.at(4 + i), vertical[i]) << "R" << 4 + i;
  // The horizontal timing and the start address stay as the 80-column mode set them.
  EXPECT_EQ(crtc.at(0), 0x71);
  EXPECT_EQ(crtc.at(1), 80);
  EXPECT_EQ(crtc.at(12), 0);
  EXPECT_EQ(crtc.at(13), 0);
  EXPECT_EQ(r.state.at("color_select"), kGreen);
  EXPECT_EQ(r.state.at("border"), kGreen);
  EXPECT_EQ(r.state.at("mode_control"), 0x29);  // never written: blinking stays on
  EXPECT_EQ(r.state.at("rows"), kRows);
  EXPECT_EQ(r.rows.size(), static_cast<size_t>(kRows));
  // Two calls after the last cell: the clear and the end.
  EXPECT_DOUBLE_EQ(r.state.at("machine_time").get<double>(),
                   (kAllCellsCalls + 2) * static_cast<double>(kServiceCostUs) / 1e6);
}

// The adapter as the filled run left it, rebuilt from its dumps.
VideoAdapter adapter_of(const test::RunResult& r) {
  VideoAdapter v;
  std::copy(r.memory.begin(), r.memory.end(), v.memory.begin());
  for (size_t i = 0; i < v.crtc.size(); ++i) v.crtc[i] = r.state.at("crtc").at(i).get<uint8_t>();
  v.mode_control = r.state.at("mode_control").get<uint8_t>();
  v.color_select = r.state.at("color_select").get<uint8_t>();
  return v;
}

// The 8 pixels of a scan line of a cell: the glyph's line in `fore` on black.
void expect_cell_line(const Frame& f, int column, int row, int line, uint8_t glyph_bits, uint32_t fore) {
  const int y = Frame::kActiveY + 2 * row + line;
  for (int px = 0; px < 8; ++px) {
    const uint32_t want = (glyph_bits & (0x80 >> px)) ? fore : kPalette[0];
    EXPECT_EQ(f.at(Frame::kActiveX + 8 * column + px, y), want)
        << "column " << column << " row " << row << " line " << line << " pixel " << px;
  }
}

TEST_F(Murvane, FrameShowsTheTopTwoGlyphLinesOfEachCell) {
  const VideoAdapter v = adapter_of(filled());
  const Frame shown = render(v, 0);
  const Frame hidden = render(v, kBlinkFrames);
  struct Case {
    int column, row;
    bool blinking;
  };
  for (const Case c : {Case{0, 0, true}, Case{79, 0, true}, Case{40, 11, true}, Case{0, 99, false},
                       Case{79, 99, false}, Case{15, 60, false}, Case{40, 99, false}, Case{25, 50, false}}) {
    const Cell cell = expected_cell(c.column, c.row);
    const uint32_t fore = kPalette[cell.attribute & 0x0F];
    for (int line = 0; line < 2; ++line) {
      expect_cell_line(shown, c.column, c.row, line, kFont[cell.code][line], fore);
      expect_cell_line(hidden, c.column, c.row, line, c.blinking ? 0 : kFont[cell.code][line], fore);
    }
  }
  // The border is green all round the 640 x 200 area.
  const uint32_t green = kPalette[kGreen];
  for (int x : {0, Frame::kActiveX - 1, Frame::kActiveX + 640, Frame::kWidth - 1})
    EXPECT_EQ(shown.at(x, 120), green) << x;
  for (int y : {0, Frame::kActiveY - 1, Frame::kActiveY + 200, Frame::kHeight - 1})
    EXPECT_EQ(shown.at(300, y), green) << y;
}

TEST(MurvaneGeometry, HundredRowsFillTheSameAreaAsTwentyFive) {
  // Full white blocks everywhere: the lit pixels are exactly the active area.
  struct Case {
    const char* name;
    uint8_t r4, r5, r6, r7, r9;
  };
  for (const Case c : {Case{"80 x 25", 0x1F, 6, 25, 0x1C, 7}, Case{"80 x 100", 127, 6, 100, 112, 1}}) {
    VideoAdapter v;
    v.reset();
    for (int i = 0; i < kVideoMemorySize; i += 2) {
      v.memory[static_cast<size_t>(i)] = 219;
      v.memory[static_cast<size_t>(i) + 1] = 0x0F;
    }
    v.crtc[4] = c.r4;
    v.crtc[5] = c.r5;
    v.crtc[6] = c.r6;
    v.crtc[7] = c.r7;
    v.crtc[9] = c.r9;
    v.crtc[10] = 0x20;  // no cursor
    v.color_select = kGreen;
    const Frame f = render(v, 0);
    int top = Frame::kHeight, bottom = -1, left = Frame::kWidth, right = -1;
    for (int y = 0; y < Frame::kHeight; ++y)
      for (int x = 0; x < Frame::kWidth; ++x)
        if (f.at(x, y) == kPalette[15]) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_EQ(top, Frame::kActiveY) << c.name;
    EXPECT_EQ(bottom, Frame::kActiveY + 199) << c.name;
    EXPECT_EQ(left, Frame::kActiveX) << c.name;
    EXPECT_EQ(right, Frame::kActiveX + 639) << c.name;
  }
}

}  // namespace
}  // namespace cga
