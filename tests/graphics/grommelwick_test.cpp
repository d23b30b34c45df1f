// SPDX-License-Identifier: GPL-2.0-or-later
// GROMMELWICK through the headless runner: the title, and the magnified
// message for a table of messages and magnifications, against a picture
// built here from the character set and the program's formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "display/font.h"
#include "grommelwick/grommelwick.h"
#include "support.h"
#include "support/run.h"

namespace cga {
namespace {

using test::pixel;

std::string script_for(const std::string& message, const std::string& magnification) {
  return "wait-text \"Enter Message ?\"\ntype \"" + message + "\"\nkey ENTER\nwait-text \"Magnification ? \"\ntype \"" +
         magnification + "\"\nkey ENTER\nkey x\n";
}

// What the screen must hold: the message in 40-column rows from the top,
// then for every lit pixel of pixel rows 0-7 (off the screen counts as lit)
// the box with rounded corners, in colour 3.
std::vector<int> expected_picture(const std::string& message, float m) {
  std::vector<int> screen(320 * 200, 0);
  for (size_t i = 0; i < message.size(); ++i) {
    const int cx = static_cast<int>(i % 40) * 8;
    const int cy = static_cast<int>(i / 40) * 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (kFont[static_cast<uint8_t>(message[i])][y] & (0x80 >> x)) screen[(cy + y) * 320 + cx + x] = 3;
  }
  const std::vector<int> printed = screen;
  const int columns = 8 * static_cast<int>(message.size());
  for (int sx = 0; sx < columns; ++sx) {
    for (int sy = 0; sy < 8; ++sy) {
      if (sx < 320 && printed[sy * 320 + sx] == 0) continue;
      const float box_x = m * static_cast<float>(sx);
      const float box_y = m * static_cast<float>(sy) + 23;
      const auto round = [](float v) { return static_cast<int>(std::round(v)); };
      int x0 = round(box_x), x1 = round(box_x + m - 1), y0 = round(box_y), y1 = round(box_y + m - 1);
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      for (int y = std::max(y0, 0); y <= std::min(y1, 199); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, 319); ++x) screen[y * 320 + x] = 3;
    }
  }
  return screen;
}

TEST(Grommelwick, MagnifiedMessages) {
  const std::string long_message = "The quick brown fox jumps over the lazy dog!";  // 44
  const std::pair<std::string, std::string> cases[] = {
      {"Hi", "1"},          {"W", "2"},   {"Magnify", "2.5"}, {"", "3"},  {long_message, "1"},
      {long_message, "0.5"}, {"Wide", "12"}, {"Ok", "30"},     {"W", "0"}, {"Hello", "-2"},
  };
  for (const auto& [message, magnification] : cases) {
    SCOPED_TRACE("\"" + message + "\" x " + magnification);
    const auto r = test::run(grommelwick::program, script_for(message, magnification));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.state["mode"], 1);
    EXPECT_EQ(r.state["color_select"], 0x20);  // black, palette 1
    const std::vector<int> expected = expected_picture(message, std::stof(magnification));
    int lit = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(pixel(r.memory, x, y), expected[y * 320 + x]) << "(" << x << ", " << y << ")";
        lit += expected[y * 320 + x] != 0;
      }
    if (message.empty()) {
      EXPECT_EQ(lit, 0);
    }
    EXPECT_EQ(r.row(1).substr(0, std::min<size_t>(message.size(), 40)), message.substr(0, 40));
  }
}

TEST(Grommelwick, AnLTwiceAsLargeIsTheseRectangles) {
  // The character set's L is a stroke two pixels wide down rows 0 to 6 and
  // a foot six wide on row 6. Twice as large, from pixel row 23: the stroke
  // four wide down rows 23 to 36, the foot twelve wide on rows 35 and 36.
  struct Box {
    int x0, y0, x1, y1;
  };
  const Box lit[] = {{0, 0, 1, 6}, {0, 6, 5, 6}, {0, 23, 3, 36}, {0, 35, 11, 36}};
  const auto r = test::run(grommelwick::program, script_for("L", "2"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = false;
      for (const Box& b : lit) inside = inside || (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1);
      ASSERT_EQ(pixel(r.memory, x, y), inside ? 3 : 0) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(Grommelwick, WhatTheMagnificationsComeTo) {
  // 1: the message again, pixel for pixel, 23 rows lower.
  auto r = test::run(grommelwick::program, script_for("Hi", "1"));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(r.memory, x, y + 23), pixel(r.memory, x, y));
  // 2: one character 16 pixels wide, rows 23 to 38.
  r = test::run(grommelwick::program, script_for("W", "2"));
  int right = 0, top = 200, bottom = 0;
  for (int y = 8; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (pixel(r.memory, x, y)) right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(top, 23);
  EXPECT_LE(right, 15);
  EXPECT_LE(bottom, 38);
  // 0: every lit pixel gives the same two pixels, (0, 22) and (0, 23).
  r = test::run(grommelwick::program, script_for("W", "0"));
  EXPECT_EQ(pixel(r.memory, 0, 22), 3);
  EXPECT_EQ(pixel(r.memory, 0, 23), 3);
}

TEST(Grommelwick, AMagnificationTooLargeForDrawLineEndsWithItsReport) {
  const auto r = test::run(grommelwick::program, script_for("W", "5000"));
  EXPECT_EQ(r.status, 1);
  const std::string report = r.state["report"].get<std::string>();
  EXPECT_EQ(report.rfind("draw_line: y ", 0), 0u) << report;
  EXPECT_NE(report.find(" is outside -32768 to 32767"), std::string::npos) << report;
}

TEST(Grommelwick, TheTitleScreen) {
  const auto r = test::run(grommelwick::program, "wait 1\nsnap title\nwait-text \"Enter\"\ntype \"A\"\nkey ENTER\ntype \"1\"\nkey ENTER\nkey x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string title = test::read_file(r.folder + "/title.txt");
  EXPECT_NE(title.find(std::string(29, ' ') + " A Grommelwick demo "), std::string::npos) << title;
  EXPECT_NE(title.find(std::string(21, ' ') + " To Quit after DEMO press any key!"), std::string::npos);
  const std::string memory = test::read_file(r.folder + "/title.bin");
  const auto attr = [&](int row, int column) { return static_cast<uint8_t>(memory[((row - 1) * 80 + column - 1) * 2 + 1]); };
  EXPECT_EQ(attr(8, 30) & 0x7F, 0x44);   // the solid red bars
  EXPECT_EQ(attr(13, 49) & 0x7F, 0x44);
  EXPECT_EQ(attr(10, 31) & 0x0F, 0x04);  // red on the title's background
  EXPECT_EQ(attr(20, 23), 0x04);
  const VideoAdapter v = test::snapshot_adapter(r.folder, "title");
  EXPECT_EQ(v.border(), 1);
  EXPECT_TRUE(v.cursor_hidden());
}

}  // namespace
}  // namespace cga
