// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's text kept up to date from what changed must always read as
// screen_rows reads the whole screen, whichever way memory and the registers
// were written, and say which rows changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>

#include "display/font.h"
#include "display/screen_text.h"
#include "display/text_watch.h"

namespace cga {
namespace {

struct Case {
  const char* name;
  VideoMode mode;
  int start = 0;       // CRTC start address, in words
  int rows = 0;        // R6 and R4 when not 0: a taller text grid
};

class ScreenTextTest : public ::testing::TestWithParam<Case> {
 protected:
  VideoAdapter video;
  ScreenText text;
  std::mt19937 rng{7};
  std::vector<std::string> before;

  void SetUp() override {
    video.reset();
    video.load_mode(GetParam().mode);
    video.crtc[12] = static_cast<uint8_t>(GetParam().start >> 8);
    video.crtc[13] = static_cast<uint8_t>(GetParam().start);
    if (GetParam().rows != 0) {
      video.crtc[4] = video.crtc[6] = static_cast<uint8_t>(GetParam().rows);
      video.crtc[9] = 1;
    }
  }
  int random(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  // A character into a random cell, as the services write it.
  void put_random_character() {
    const auto code = static_cast<uint8_t>("AbZ7 #"[random(6)]);
    if (video.graphics()) {
      const int bits = video.hires_graphics() ? 1 : 2;
      const int columns = bits == 1 ? 80 : 40;
      const int row = random(25);
      const int column = random(columns);
      for (int line = 0; line < 8; ++line)
        for (int px = 0; px < 8; ++px)
          video.set_pixel(column * 8 + px, row * 8 + line, bits, (kFont[code][line] & (0x80 >> px)) ? 3 : 0);
    } else {
      video.memory[static_cast<size_t>(random(kVideoMemorySize / 2) * 2)] = code;
    }
  }
  // Checks the rows and the changed flags against a whole reading.
  void expect_current(bool expect_change) {
    const bool changed = text.update(video);
    const std::vector<std::string> now = screen_rows(video);
    std::vector<std::string> kept;
    for (int row = 0; row < text.rows(); ++row) kept.emplace_back(text.row(row));
    ASSERT_EQ(kept, now);
    EXPECT_EQ(changed, expect_change || now != before);
    // A whole reading counts every row as changed.
    for (size_t row = 0; row < now.size(); ++row)
      EXPECT_EQ(text.row_changed(static_cast<int>(row)), expect_change || now[row] != before.at(row)) << "row " << row;
    before = now;
  }
};

TEST_P(ScreenTextTest, ReadsWhatTheWholeScreenShows) {
  expect_current(true);
  expect_current(false);  // nothing written: nothing changed
  for (int round = 0; round < 60; ++round) {
    const int writes = 1 + random(20);
    for (int i = 0; i < writes; ++i) put_random_character();
    switch (round % 6) {
      case 1:
        // A byte written back unchanged is a write, not a change.
        video.memory[100] = static_cast<const VideoAdapter&>(video).memory[100];
        break;
      case 2:
        // Through a pointer, as the fills and file loads write.
        video.memory.data()[random(kVideoMemorySize)] = 'Q';
        break;
      case 3:
        video.set_cursor_address(static_cast<uint16_t>(random(2000)));
        break;
      case 4: {
        // A run of bytes, as a fill writes a scan line.
        const int offset = random(kVideoMemorySize - 80);
        std::fill_n(video.memory.span(static_cast<size_t>(offset), 33), 33, uint8_t{0xDB});
        break;
      }
      case 5:
        if (round == 35) video.memory.fill(0);
        break;
    }
    expect_current(false);
  }
  // A register that moves the text reads the whole screen again.
  video.crtc[13] = static_cast<uint8_t>(video.crtc[13] + 40);
  expect_current(true);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenTextTest,
                         ::testing::Values(Case{"text80", VideoMode::text80}, Case{"text40", VideoMode::text40},
                                           Case{"text80_wrapping", VideoMode::text80, 8000},
                                           Case{"grid_of_100_rows", VideoMode::text80, 0, 100},
                                           Case{"graphics320", VideoMode::graphics320},
                                           Case{"graphics640", VideoMode::graphics640}),
                         [](const auto& param) { return std::string(param.param.name); });

// What wait-text asks, against the whole screen read as screen_rows reads it:
// after a look that found nothing, the next one looks only at what changed.
TEST_P(ScreenTextTest, AWatchForATextAnswersAsTheWholeScreenDoes) {
  TextWatch watch;
  const auto shown = [&](const std::string& wanted) {
    for (const std::string& row : screen_rows(video))
      if (row.find(wanted) != std::string::npos) return true;
    return false;
  };
  // Texts of lit characters, one that starts with blanks, one of blanks only.
  const std::vector<std::string> texts = {"AbZ", "b7", "  A", "  ", "Z#Z"};
  const auto draw = [&](int row, int column, const std::string& wanted) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      const int at = column + static_cast<int>(i);
      if (!video.graphics()) {
        video.memory[static_cast<size_t>((row * 80 + at) * 2)] = static_cast<uint8_t>(wanted[i]);
        continue;
      }
      const int bits = video.hires_graphics() ? 1 : 2;
      for (int line = 0; line < 8; ++line)
        for (int px = 0; px < 8; ++px)
          video.set_pixel(at * 8 + px, row * 8 + line, bits,
                          (kFont[static_cast<uint8_t>(wanted[i])][line] & (0x80 >> px)) ? 3 : 0);
    }
  };
  for (const std::string& wanted : texts) {
    bool again = false;
    for (int round = 0; round < 40; ++round) {
      const bool found = watch.shows(video, wanted, again);
      ASSERT_EQ(found, shown(wanted)) << wanted << ", round " << round;
      again = !found;
      switch (random(5)) {
        case 0:
          draw(random(25), random(30), wanted);  // the text itself, somewhere
          break;
        case 1:
          put_random_character();
          break;
        case 2:
          // A fill over a run of a scan line, through a pointer.
          std::fill_n(video.memory.data() + random(kVideoMemorySize - 40), 40, static_cast<uint8_t>(random(256)));
          break;
        case 3:
          video.set_cursor_address(static_cast<uint16_t>(random(2000)));
          break;
        default:
          break;  // nothing written
      }
    }
    video.memory.fill(0);
  }
}

// A text that appears a character at a time, among near misses of its own
// characters: the look after each write must see it the moment its last
// missing cell is written, whichever cell that is (its first, its last, one
// inside, a repeated character), wherever it lies (a row's ends included).
TEST_P(ScreenTextTest, ATextWrittenACharacterAtATimeIsSeenWhenItsLastCellIsWritten) {
  const int columns = screen_text_geometry(video).columns;
  const int rows = screen_text_geometry(video).rows;
  const int start = video.start_address();
  const auto put = [&](int row, int column, uint8_t code) {
    if (!video.graphics()) {
      video.memory[static_cast<size_t>(((start + row * columns + column) & 0x1FFF) * 2)] = code;
      return;
    }
    const int bits = video.hires_graphics() ? 1 : 2;
    for (int line = 0; line < 8; ++line)
      for (int px = 0; px < 8; ++px)
        video.set_pixel(column * 8 + px, row * 8 + line, bits, (kFont[code][line] & (0x80 >> px)) ? 3 : 0);
  };
  const auto shown = [&](const std::string& wanted) {
    for (const std::string& row : screen_rows(video))
      if (row.find(wanted) != std::string::npos) return true;
    return false;
  };
  const std::vector<std::string> texts = {"\xB2\xB2\xB2\xB2\xDB", "Score: 10 ", "aab", "x", "abcabd"};
  for (const std::string& wanted : texts) {
    const int n = static_cast<int>(wanted.size());
    for (int trial = 0; trial < 12; ++trial) {
      video.memory.fill(0);
      TextWatch watch;
      ASSERT_FALSE(watch.shows(video, wanted, false));
      // Where: a row's first or last columns, or anywhere.
      const int row = random(rows);
      const int column = trial % 3 == 0 ? 0 : trial % 3 == 1 ? columns - n : random(columns - n + 1);
      std::vector<int> order(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
      std::shuffle(order.begin(), order.end(), rng);
      for (size_t k = 0; k < order.size(); ++k) {
        // Near misses first: the text's own characters beside it and on
        // other rows, and the cell about to be written set to another of them.
        for (int m = 0; m < 3; ++m) {
          const int r = random(rows);
          const int c = random(columns);
          if (r == row && c >= column && c < column + n) continue;
          put(r, c, static_cast<uint8_t>(wanted[static_cast<size_t>(random(n))]));
        }
        const bool earlier = watch.shows(video, wanted, true);
        ASSERT_EQ(earlier, shown(wanted)) << wanted << " trial " << trial << " write " << k;
        const int i = order[k];
        put(row, column + i, static_cast<uint8_t>(wanted[static_cast<size_t>(i)]));
        const bool now = watch.shows(video, wanted, !earlier);
        ASSERT_EQ(now, shown(wanted)) << wanted << " trial " << trial << " write " << k;
        if (k + 1 == order.size()) {
          EXPECT_TRUE(now) << wanted;
        }
        if (now) break;
      }
    }
  }
}

// The ways a text can come onto the screen that a look kept up to date from
// what changed could miss, each against the whole screen read as
// screen_rows reads it, at every step: a look after the text's last write
// must see it, and no look may see it sooner.
struct Appearance {
  const char* name;
  VideoMode mode;
  int start;  // CRTC start address, in words
  int rows;   // R6 and R4 when not 0: a taller text grid
  // Writes step `step` (from 0) of the way; returns false when there are no more.
  bool (*write)(VideoAdapter& video, int columns, int step);
};

void put_text(VideoAdapter& video, int columns, int row, int column, std::string_view text) {
  const int start = video.start_address();
  for (size_t i = 0; i < text.size(); ++i) {
    const int cell = row * columns + column + static_cast<int>(i);
    video.memory[static_cast<size_t>(((start + cell) & 0x1FFF) * 2)] = static_cast<uint8_t>(text[i]);
  }
}

void put_glyph(VideoAdapter& video, int row, int column, uint8_t code) {
  const int bits = video.hires_graphics() ? 1 : 2;
  for (int line = 0; line < 8; ++line)
    for (int px = 0; px < 8; ++px)
      video.set_pixel(column * 8 + px, row * 8 + line, bits, (kFont[code][line] & (0x80 >> px)) ? 3 : 0);
}

constexpr std::string_view kWanted = "Score: 10 ";

const Appearance kAppearances[] = {
    // Rows moved up a row through a pointer, as a scroll moves them: the
    // text comes from the row below, where it was cut by the screen's end.
    {"scroll", VideoMode::text80, 0, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 24, 0, "Score: 10");  // one short
       if (step == 1) put_text(v, columns, 23, 0, " ");
       if (step == 2) {
         uint8_t* m = v.memory.data();
         std::memmove(m, m + columns * 2, static_cast<size_t>(24 * columns * 2));
         put_text(v, columns, 23, 9, " ");
       }
       return step < 2;
     }},
    // A clear, then the text written after it a character at a time.
    {"clear_then_write", VideoMode::text40, 0, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 3, 2, "Score: 1");
       if (step == 1) v.memory.fill(0);
       if (step >= 2 && step < 12) put_text(v, columns, 5, 7 + (step - 2), kWanted.substr(static_cast<size_t>(step - 2), 1));
       return step < 11;
     }},
    // Half of it shown before the look, the other half after: a text that
    // spans cells changed and cells that stood.
    {"spans_changed_and_unchanged", VideoMode::text80, 0, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 7, 30, "Score");
       if (step == 1) put_text(v, columns, 7, 35, ": 10 ");
       return step < 1;
     }},
    // Its last cell written as another of its characters first, then its
    // attribute alone (no change to the text), then as itself.
    {"last_cell_written_three_ways", VideoMode::text80, 0, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 12, 70, "Score: 10S");
       if (step == 1) v.memory[static_cast<size_t>((12 * columns + 79) * 2 + 1)] = 0x1F;
       if (step == 2) put_text(v, columns, 12, 79, " ");
       return step < 2;
     }},
    // Across a row's end it is not shown (screen_rows reads row by row);
    // then written whole on the next row.
    {"across_a_row_end", VideoMode::text80, 0, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 2, 75, kWanted);
       if (step == 1) put_text(v, columns, 3, 5, kWanted);
       return step < 1;
     }},
    // A screen that starts inside memory and wraps past its end: the whole
    // screen compared after much writing, and its words one at a time.
    {"wrapping_screen_scroll", VideoMode::text80, 7000, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 24, 0, "Score: 10");
       if (step == 1) std::fill_n(v.memory.data() + 40, 200, uint8_t{0x20});
       if (step == 2) put_text(v, columns, 24, 9, " ");
       return step < 2;
     }},
    // A grid of more than 8192 cells shows some words twice.
    {"grid_of_110_rows", VideoMode::text80, 0, 110,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) std::fill_n(v.memory.data(), 100, uint8_t{0x20});
       if (step == 1) put_text(v, columns, 105, 0, kWanted);
       return step < 1;
     }},
    // In memory below the screen's last row, until R6 shows more rows
    // (R4 counts 32 in the mode's table).
    {"rows_shown_made_more", VideoMode::text80, 0, 0,
     [](VideoAdapter& v, int columns, int step) {
       if (step == 0) put_text(v, columns, 30, 4, kWanted);
       if (step == 1) v.crtc[6] = 31;
       return step < 1;
     }},
    // Drawn on a graphics screen, a glyph at a time.
    {"graphics_write", VideoMode::graphics320, 0, 0,
     [](VideoAdapter& v, int, int step) {
       if (step < static_cast<int>(kWanted.size()))
         put_glyph(v, 20, 3 + step, static_cast<uint8_t>(kWanted[static_cast<size_t>(step)]));
       return step + 1 < static_cast<int>(kWanted.size());
     }},
    // Looked for on a graphics screen, then the mode set to text with the
    // text in memory already (and the text looked for before, another).
    {"graphics_then_text", VideoMode::graphics640, 0, 0,
     [](VideoAdapter& v, int, int step) {
       if (step == 0) put_glyph(v, 2, 2, 'S');
       if (step == 1) {
         v.load_mode(VideoMode::text80);
         std::fill_n(v.memory.data(), kVideoMemorySize, uint8_t{0});
         put_text(v, 80, 9, 9, kWanted);
       }
       return step < 1;
     }},
};

class TextAppearsTest : public ::testing::TestWithParam<Appearance> {};

TEST_P(TextAppearsTest, IsSeenAtTheLookAfterItsLastWriteAndNotBefore) {
  const Appearance& way = GetParam();
  VideoAdapter video;
  video.reset();
  video.load_mode(way.mode);
  video.crtc[12] = static_cast<uint8_t>(way.start >> 8);
  video.crtc[13] = static_cast<uint8_t>(way.start);
  if (way.rows != 0) {
    video.crtc[4] = video.crtc[6] = static_cast<uint8_t>(way.rows);
    video.crtc[9] = 1;
  }
  const auto shown = [&] {
    for (const std::string& row : screen_rows(video))
      if (row.find(kWanted) != std::string::npos) return true;
    return false;
  };
  TextWatch watch;
  // Another text first, as a script's wait-text before.
  ASSERT_FALSE(watch.shows(video, "Press Q", false));
  bool found = watch.shows(video, kWanted, false);
  ASSERT_EQ(found, shown());
  bool more = true;
  for (int step = 0; more && !found; ++step) {
    more = way.write(video, screen_text_geometry(video).columns, step);
    found = watch.shows(video, kWanted, true);
    ASSERT_EQ(found, shown()) << "after step " << step;
  }
  EXPECT_TRUE(found) << "the way's last write shows the text";
  // Already there when a wait starts: its first look sees it.
  TextWatch fresh;
  EXPECT_TRUE(fresh.shows(video, kWanted, false));
}

INSTANTIATE_TEST_SUITE_P(Ways, TextAppearsTest, ::testing::ValuesIn(kAppearances),
                         [](const auto& param) { return std::string(param.param.name); });

// A wait-text's looks after the screen turned from graphics to text: the
// text looked for on the graphics screen is the one searched for then, not
// the one looked for on the text screen before.
TEST(TextWatchTest, ATextLookedForInGraphicsIsTheOneSearchedForWhenTheScreenTurnsToText) {
  VideoAdapter video;
  video.reset();
  video.load_mode(VideoMode::text80);
  const auto shown = [&](std::string_view wanted) {
    for (const std::string& row : screen_rows(video))
      if (row.find(wanted) != std::string::npos) return true;
    return false;
  };
  TextWatch watch;
  ASSERT_FALSE(watch.shows(video, "Press Q", false));
  video.load_mode(VideoMode::graphics640);
  ASSERT_FALSE(watch.shows(video, kWanted, false));
  video.load_mode(VideoMode::text80);
  put_text(video, 80, 1, 0, "Press Q");
  ASSERT_FALSE(shown(kWanted));
  EXPECT_FALSE(watch.shows(video, kWanted, true));
  put_text(video, 80, 2, 0, kWanted);
  EXPECT_TRUE(watch.shows(video, kWanted, true));
}

}  // namespace
}  // namespace cga
