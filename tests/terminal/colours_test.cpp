// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter's colours at each depth a terminal can show.
#include <gtest/gtest.h>

#include "display/display.h"
#include "frontends/terminal/colours.h"

namespace cga::terminal {
namespace {

TEST(TerminalColours, TheDepthFromTheOptionThenColortermThenXtermThenTerminfo) {
  struct Case {
    const char* option;
    const char* colorterm;
    bool xterm;
    int terminfo_colours;
    bool rgb;
    ColourDepth expected;
  };
  const Case cases[] = {
      {"auto", "truecolor", false, 8, false, ColourDepth::direct},
      {"auto", "24bit", false, -1, false, ColourDepth::direct},
      {"auto", nullptr, false, 256, true, ColourDepth::direct},       // the RGB flag
      {"auto", nullptr, false, 1 << 24, false, ColourDepth::direct},  // xterm-direct's colours
      {"auto", nullptr, false, 256, false, ColourDepth::indexed_256},
      {"auto", nullptr, false, 88, false, ColourDepth::ansi_16},
      {"auto", nullptr, false, 16, false, ColourDepth::ansi_16},
      {"auto", nullptr, false, 8, false, ColourDepth::ansi_16},
      {"auto", nullptr, false, -1, false, ColourDepth::ansi_16},  // no terminfo entry
      {"auto", nullptr, true, 8, false, ColourDepth::direct},     // xterm, whatever TERM says
      {"16", nullptr, true, 8, false, ColourDepth::ansi_16},
      {"auto", "yes", false, 256, false, ColourDepth::indexed_256},  // only truecolor and 24bit say 24-bit
      {"16", "truecolor", false, 256, true, ColourDepth::ansi_16},
      {"256", nullptr, false, 8, false, ColourDepth::indexed_256},
      {"24bit", nullptr, false, 8, false, ColourDepth::direct},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + (c.colorterm ? c.colorterm : "-") + (c.xterm ? " xterm " : " ") +
                 std::to_string(c.terminfo_colours) + (c.rgb ? " RGB" : ""));
    EXPECT_EQ(choose_colours(c.option, c.colorterm, c.xterm, c.terminfo_colours, c.rgb), c.expected);
  }
}

TEST(TerminalColours, EachOfTheAdaptersColoursToTheNearestTheTerminalHas) {
  // Colour number: the 256-colour index (cube levels 0, 95, 135, 175, 215,
  // 255; greys 8 + 10n) and the ANSI colour (red is ANSI's bit 0).
  struct Case {
    int cga, index_256, ansi;
  };
  const Case cases[] = {
      {0, 16, 0},    {1, 19, 4},    {2, 34, 2},    {3, 37, 6},    {4, 124, 1},   {5, 127, 5},
      {6, 130, 3},   {7, 248, 7},   {8, 240, 8},   {9, 63, 12},   {10, 83, 10},  {11, 87, 14},
      {12, 203, 9},  {13, 207, 13}, {14, 227, 11}, {15, 231, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cga);
    const uint32_t rgb = kPalette[static_cast<size_t>(c.cga)];
    EXPECT_EQ(nearest_256(rgb), c.index_256);
    EXPECT_EQ(nearest_16(rgb), c.ansi);
  }
  // A blend a picture in symbols makes goes to the nearest too.
  EXPECT_EQ(nearest_16(0x1010B0), 4);
  EXPECT_EQ(nearest_256(0x7F7F7F), 244);
}

TEST(TerminalColours, TheSequencesAtEachDepth) {
  const uint32_t yellow = kPalette[14], blue = kPalette[1];
  std::string direct, indexed, ansi;
  append_colours(direct, yellow, blue, ColourDepth::direct);
  append_colours(indexed, yellow, blue, ColourDepth::indexed_256);
  append_colours(ansi, yellow, blue, ColourDepth::ansi_16);
  EXPECT_EQ(direct, "\x1b[38;2;255;255;85;48;2;0;0;170m");
  EXPECT_EQ(indexed, "\x1b[38;5;227;48;5;19m");
  EXPECT_EQ(ansi, "\x1b[93;44m");
  std::string dark;
  append_colours(dark, kPalette[7], kPalette[0], ColourDepth::ansi_16);
  EXPECT_EQ(dark, "\x1b[37;40m");
}

}  // namespace
}  // namespace cga::terminal
