// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "display/cp437.h"
#include "display/display.h"
#include "display/font.h"

namespace cga {
namespace {

constexpr int kX = Frame::kActiveX;
constexpr int kY = Frame::kActiveY;

class DisplayTest : public ::testing::Test {
 protected:
  VideoAdapter video;
  void SetUp() override { video.reset(); }
  void cell(int row, int column, uint8_t code, uint8_t attr, int columns = 80) {
    video.memory[static_cast<size_t>((row * columns + column) * 2)] = code;
    video.memory[static_cast<size_t>((row * columns + column) * 2 + 1)] = attr;
  }
};

TEST_F(DisplayTest, TextCellsBorderAndColumnWidth) {
  video.set_cursor_address(2000);  // off the page
  video.color_select = 0x34;  // red border
  cell(0, 0, 0xDB, 0x1E);     // full block, yellow on blue
  cell(0, 1, ' ', 0x1E);
  const Frame f = render(video, 0);
  EXPECT_EQ(f.at(0, 0), kPalette[4]);
  EXPECT_EQ(f.at(kX - 1, kY), kPalette[4]);
  EXPECT_EQ(f.at(kX, kY), kPalette[14]);
  EXPECT_EQ(f.at(kX + 7, kY + 7), kPalette[14]);
  EXPECT_EQ(f.at(kX + 8, kY), kPalette[1]);
  EXPECT_EQ(f.at(kX, kY + 200), kPalette[4]);

  video.load_mode(VideoMode::text40);
  video.set_cursor_address(2000);
  cell(0, 1, 0xDB, 0x0E, 40);
  const Frame wide = render(video, 0);
  // Each character pixel of 40-column text is two frame pixels wide.
  EXPECT_EQ(wide.at(kX + 16, kY), kPalette[14]);
  EXPECT_EQ(wide.at(kX + 31, kY), kPalette[14]);
  EXPECT_EQ(wide.at(kX + 32, kY), kPalette[0]);
}

TEST_F(DisplayTest, GlyphRowsAreTheFontsBits) {
  cell(0, 0, 'A', 0x07);
  video.set_cursor_address(2000);
  const Frame f = render(video, 0);
  for (int line = 0; line < 8; ++line)
    for (int px = 0; px < 8; ++px) {
      const bool lit = kFont['A'][line] & (0x80 >> px);
      EXPECT_EQ(f.at(kX + px, kY + line), lit ? kPalette[7] : kPalette[0]);
    }
}

TEST_F(DisplayTest, BlinkAndBrightBackground) {
  cell(0, 0, 0xDB, 0x8C);  // blinking light red block
  video.set_cursor_address(2000);
  EXPECT_EQ(render(video, 0).at(kX, kY), kPalette[12]);
  EXPECT_EQ(render(video, 15).at(kX, kY), kPalette[12]);
  EXPECT_EQ(render(video, 16).at(kX, kY), kPalette[0]);
  EXPECT_EQ(render(video, 32).at(kX, kY), kPalette[12]);
  // Without the blink bit, attribute bit 7 is a bright background.
  video.mode_control &= static_cast<uint8_t>(~mode_bits::blink);
  cell(0, 0, ' ', 0x9C);
  EXPECT_EQ(render(video, 16).at(kX, kY), kPalette[9]);
}

TEST_F(DisplayTest, CursorBlinksOnItsLinesAndHides) {
  cell(0, 3, ' ', 0x07);
  video.set_cursor_address(3);
  const int x = kX + 3 * 8;
  EXPECT_EQ(render(video, 0).at(x, kY + 6), kPalette[7]);
  EXPECT_EQ(render(video, 0).at(x, kY + 5), kPalette[0]);
  EXPECT_EQ(render(video, 8).at(x, kY + 6), kPalette[0]);
  video.crtc[10] = 0x26;
  EXPECT_EQ(render(video, 0).at(x, kY + 6), kPalette[0]);
}

TEST_F(DisplayTest, StartAddressWrapsInTheMemory) {
  video.crtc[12] = 0x1F;  // start at character 0x1FFF, the last cell
  video.crtc[13] = 0xFF;
  video.memory[0x3FFE] = 'Z';
  video.memory[0] = 'Y';
  const auto rows = screen_rows(video);
  EXPECT_EQ(rows[0].substr(0, 2), "ZY");
}

TEST_F(DisplayTest, RowsShownStopAtTheVerticalTotal) {
  video.crtc[6] = 40;  // more rows than the 32 of the vertical total
  EXPECT_EQ(text_geometry(video).rows, 32);
  EXPECT_EQ(screen_rows(video).size(), 32u);
  video.crtc[6] = 25;
  EXPECT_EQ(screen_rows(video).size(), 25u);
}

TEST_F(DisplayTest, GraphicsColoursFollowTheRegisters) {
  video.load_mode(VideoMode::graphics320);
  video.color_select = 0x26;  // palette 1, brown background
  video.memory[0] = 0x1B;     // pixels 0, 1, 2, 3
  video.memory[0x2000] = 0xC0;  // row 1: pixel value 3
  Frame f = render(video, 0);
  EXPECT_EQ(f.at(kX, kY), kPalette[6]);
  EXPECT_EQ(f.at(kX + 2, kY), kPalette[3]);
  EXPECT_EQ(f.at(kX + 4, kY), kPalette[5]);
  EXPECT_EQ(f.at(kX + 6, kY), kPalette[7]);
  EXPECT_EQ(f.at(kX, kY + 1), kPalette[7]);
  EXPECT_EQ(f.at(0, 0), kPalette[6]);  // border is the background
  video.color_select = 0x16;  // palette 0, bright
  f = render(video, 0);
  EXPECT_EQ(f.at(kX + 2, kY), kPalette[10]);
  EXPECT_EQ(f.at(kX + 6, kY), kPalette[14]);
  video.mode_control |= mode_bits::bw;  // the colour switch: cyan, red, white
  video.color_select = 0x06;
  f = render(video, 0);
  EXPECT_EQ(f.at(kX + 2, kY), kPalette[3]);
  EXPECT_EQ(f.at(kX + 4, kY), kPalette[4]);
  EXPECT_EQ(f.at(kX + 6, kY), kPalette[7]);

  video.load_mode(VideoMode::graphics640);
  video.memory[0] = 0x80;
  f = render(video, 0);
  EXPECT_EQ(f.at(kX, kY), kPalette[15]);
  EXPECT_EQ(f.at(kX + 1, kY), kPalette[0]);
  EXPECT_EQ(f.at(0, 0), kPalette[0]);
}

TEST(CodePage437, BothWays) {
  EXPECT_EQ(cp437_to_utf8(std::string("\x01\xDB\x9B\xE1 A", 6)), "\u263A\u2588\u00A2\u00DF A");
  EXPECT_EQ(utf8_to_cp437("\u00E9\u00BD\u00A3"), std::string("\x82\xAB\x9C"));
  EXPECT_EQ(utf8_to_cp437("\u03B2"), std::string("\xE1"));
  EXPECT_FALSE(utf8_to_cp437("\u20AC").has_value());
  EXPECT_FALSE(utf8_to_cp437("\xC3").has_value());
  // Every code outside ASCII's printable range is a character of its own
  // and comes back from its UTF-8 as itself: the pictures of codes 1 to 31
  // (a face, the card suits, arrows) and 127 to 255.
  for (int code = 1; code < 256; ++code) {
    if (code < 127 && code >= 32) continue;
    const std::string utf8 = cp437_to_utf8(static_cast<uint8_t>(code));
    EXPECT_GT(utf8.size(), 1u) << code << " is not a picture of its own";
    EXPECT_EQ(utf8_to_cp437(utf8), std::string(1, static_cast<char>(code))) << code;
  }
  // A few by their Unicode names, typed here.
  EXPECT_EQ(cp437_to_utf8(std::string("\x03\x10\x18\x7F\xB0\xFE", 6)), "\u2665\u25BA\u2191\u2302\u2591\u25A0");
}

TEST(Font, CodePage437AtTheCentYenAndRightGuillemet) {
  // Code pages 865 and 850 draw other characters at 155, 157 and 175.
  EXPECT_NE(kFont[155], kFont['o']);
  EXPECT_NE(kFont[157], kFont[155]);
  EXPECT_EQ(match_glyph(kFont['A']), 'A');
  EXPECT_EQ(match_glyph(kFont[0]), ' ');
}

}  // namespace
}  // namespace cga
