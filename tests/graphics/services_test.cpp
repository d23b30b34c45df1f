// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics services against the adapter's memory layout, the display's
// colours, and the shapes they must draw.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "display/font.h"
#include "runtime/services.h"
#include "support.h"

namespace cga {
namespace {

using test::pixel;
using test::ServiceBench;

// One pixel to draw and the one byte it must change. In mode 1 a byte holds four pixels, the
// leftmost in the high bits; even rows start at 0 and odd rows at 0x2000, 80 bytes a row. For (5,
// 2) in colour 1, row 2 is the second even row, so the offset is 80 + 5 / 4 = 81 = 0x51, and 5 % 4
// = 1 puts the colour in bits 5 and 4: 0x10.
struct Placed {
  int mode;
  int x, y, colour;
  int offset;
  uint8_t byte;
};

TEST(GraphicsLayout, OnePixelLandsInTheAdaptersLayoutAndReadsBack) {
  const Placed cases[] = {
      {1, 0, 0, 3, 0x0000, 0xC0},   {1, 3, 0, 1, 0x0000, 0x01},  {1, 4, 0, 2, 0x0001, 0x80},
      {1, 0, 1, 2, 0x2000, 0x80},   {1, 319, 199, 3, 0x3F3F, 0x03}, {1, 5, 2, 1, 0x0051, 0x10},
      {2, 0, 0, 1, 0x0000, 0x80},   {2, 7, 0, 1, 0x0000, 0x01},  {2, 8, 1, 1, 0x2001, 0x80},
      {2, 639, 199, 1, 0x3F3F, 0x01},
  };
  for (const Placed& c : cases) {
    // A fresh bench for each case, or the pixel of the case before would be counted among the lit
    // bytes.
    ServiceBench bench;
    set_screen(static_cast<float>(c.mode));
    // A line whose two ends are the same point lights exactly that pixel.
    draw_line(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.x), static_cast<float>(c.y),
              static_cast<float>(c.colour));
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    EXPECT_EQ(bench.video().memory[c.offset], c.byte);
    // The byte check alone would miss a stray write elsewhere, such as in the other bank of rows,
    // so the whole memory is counted.
    int lit_bytes = 0;
    for (uint8_t b : bench.video().memory) lit_bytes += b != 0;
    EXPECT_EQ(lit_bytes, 1);
    EXPECT_EQ(read_pixel(static_cast<float>(c.x), static_cast<float>(c.y)), static_cast<float>(c.colour));
  }
}

TEST(GraphicsLayout, ReadPixelOffTheScreenIsMinusOne) {
  ServiceBench bench;
  set_screen(1);
  // The last pair is off the screen only after rounding: -0.6 becomes -1. The 1e9 must give -1
  // like the others, not a report.
  for (auto [x, y] : {std::pair{-1.0f, 0.0f}, {320.0f, 0.0f}, {0.0f, 200.0f}, {0.0f, -1.0f}, {1e9f, 5.0f}, {-0.6f, 3.0f}})
    EXPECT_EQ(read_pixel(x, y), -1) << x << ", " << y;
  // Rounding works the other way here: 319.4 and 199.4 become the last column and row, still on
  // the screen.
  EXPECT_EQ(read_pixel(319.4f, 199.4f), 0);
  set_screen(2);
  EXPECT_EQ(read_pixel(639, 0), 0);
  EXPECT_EQ(read_pixel(640, 0), -1);
  set_screen(0);
  EXPECT_THROW(read_pixel(0, 0), ServiceError);
}

TEST(GraphicsText, GlyphsAreDrawnInTheTextColourAndReadBack) {
  for (const int mode : {1, 2}) {
    ServiceBench bench;
    set_screen(static_cast<float>(mode));
    // The box lights x 0 to 100 of the first text row, so cells 1 to 12 are solid before the text
    // goes over cells 2 and 3.
    draw_line(0, 0, 100, 7, keep, LineForm::filled_box);  // text replaces what its cells held
    locate(1, 2);
    print_text("Az", stay);
    const int bits = mode == 1 ? 2 : 1;
    const int lit = mode == 1 ? 3 : 1;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The high bit of a font row is its leftmost pixel. Column 2 starts at x = 8, hence the 8
        // + x below.
        const bool on = kFont['A'][y] & (0x80 >> x);
        EXPECT_EQ(pixel(bench.video(), 8 + x, y, bits), on ? lit : 0) << "mode " << mode << " " << x << "," << y;
      }
    }
    EXPECT_EQ(char_at(1, 2), 'A');
    EXPECT_EQ(char_at(1, 3), 'z');
    EXPECT_EQ(char_at(1, 20), ' ');
    EXPECT_EQ(char_at(1, 5), 219);  // the box's solid cell reads as the block
  }
}

// What the display shows for each pixel value, from the registers alone.
TEST(GraphicsColours, ColourSwitchPaletteAndBackground) {
  // Colours are palette indexes by pixel value, 0 to 3. Value 0 shows the background. With the
  // switch at 0, an even palette gives 2, 4, 6 and an odd one 3, 5, 7; with it at 1, the rows
  // expect 3, 4, 7 whether the palette is even or odd.
  struct Case {
    int colour_switch, background, palette;
    std::array<int, 4> colours;
  };
  const Case cases[] = {
      {1, 1, 0, {1, 3, 4, 7}},  {1, 15, 7, {15, 3, 4, 7}}, {1, 6, 1, {6, 3, 4, 7}},
      {0, 1, 0, {1, 2, 4, 6}},  {0, 0, 1, {0, 3, 5, 7}},
  };
  for (const Case& c : cases) {
    ServiceBench bench;
    set_screen(1, static_cast<float>(c.colour_switch));
    set_color(static_cast<float>(c.background), static_cast<float>(c.palette));
    // Pixel x gets value x, and x = 0 stays untouched as the background, so the loop below can use
    // the value as the column.
    for (int value = 1; value < 4; ++value) draw_line(static_cast<float>(value), 0, static_cast<float>(value), 0, static_cast<float>(value));
    for (int value = 0; value < 4; ++value)
      EXPECT_EQ(test::shown(bench.video(), value, 0), kPalette[c.colours[value]])
          << "switch " << c.colour_switch << " background " << c.background << " palette " << c.palette << " value " << value;
    // The border is the background colour.
    EXPECT_EQ(render(bench.video(), 0).at(0, 0), kPalette[c.background]);
  }
  ServiceBench bench;
  // Mode 2 has one bit a pixel: unlit shows black and lit shows entry 15, and choosing colours is
  // refused.
  set_screen(2);
  draw_line(1, 0, 1, 0, 1);
  EXPECT_EQ(test::shown(bench.video(), 0, 0, true), 0u);
  EXPECT_EQ(test::shown(bench.video(), 1, 0, true), kPalette[15]);
  EXPECT_THROW(set_color(1, 0), ServiceError);
}

// Counts pixels of any value but 0. The defaults fit mode 1; a mode 2 screen needs width 640 and 1
// bit.
int count_lit(const VideoAdapter& v, int width = 320, int bits = 2) {
  int n = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < width; ++x) n += pixel(v, x, y, bits) != 0;
  return n;
}

TEST(DrawLine, LinesBoxesRoundingAndClipping) {
  ServiceBench bench;
  set_screen(1);
  // A steep line: one pixel a row, both ends included.
  draw_line(10, 10, 13, 30, 2);
  // Rows 10 to 30 with both ends make 30 - 10 + 1 = 21 pixels.
  EXPECT_EQ(count_lit(bench.video()), 21);
  for (int y = 10; y <= 30; ++y) {
    int in_row = 0;
    // The columns looked at reach one beyond each end of the line, so a pixel that strays sideways
    // is counted too.
    for (int x = 9; x <= 14; ++x) in_row += pixel(bench.video(), x, y) == 2;
    EXPECT_EQ(in_row, 1) << y;
  }
  clear_screen();
  // The outline box and the filled one over the same corners, given either way round.
  draw_line(20, 15, 10, 10, 1, LineForm::box);
  // The corners span 11 columns by 6 rows: two full edges of 11, and 4 more pixels on each side,
  // since the corners already belong to the edges. That is 30.
  EXPECT_EQ(count_lit(bench.video()), 2 * 11 + 2 * 4);
  EXPECT_EQ(pixel(bench.video(), 15, 12), 0);
  EXPECT_EQ(pixel(bench.video(), 20, 12), 1);
  draw_line(10, 10, 20, 15, keep, LineForm::filled_box);
  EXPECT_EQ(count_lit(bench.video()), 11 * 6);
  EXPECT_EQ(pixel(bench.video(), 15, 12), 3);  // colour left out: 3
  clear_screen();
  // The nearest pixel, halves away from zero; -1 is a colour left out.
  draw_line(2.5f, 0.4f, 2.5f, 0.4f, -1);
  EXPECT_EQ(pixel(bench.video(), 3, 0), 3);
  // The ends round to (-1, 5) and (1, 5). Column -1 is clipped away, leaving columns 0 and 1; with
  // the single pixel drawn before, 3 are lit.
  draw_line(-0.5f, 4.5f, 1.49f, 4.5f, 1);
  EXPECT_EQ(pixel(bench.video(), 0, 5), 1);
  EXPECT_EQ(pixel(bench.video(), 1, 5), 1);
  EXPECT_EQ(count_lit(bench.video()), 3);
  clear_screen();
  // Clipped: a line through the screen and a box larger than it.
  draw_line(-100, -100, 400, 400, 2);
  // The diagonal keeps x equal to y, so it enters at (0, 0) and leaves at the last row, (199,
  // 199): 200 pixels.
  EXPECT_EQ(count_lit(bench.video()), 200);
  EXPECT_EQ(pixel(bench.video(), 0, 0), 2);
  EXPECT_EQ(pixel(bench.video(), 199, 199), 2);
  draw_line(-5000, -5000, 32767, 32767, 1, LineForm::filled_box);
  EXPECT_EQ(count_lit(bench.video()), 64000);
  clear_screen();
  // Clipping must drop these edges. Moving the corners to the nearest screen pixel instead would
  // draw a frame around the screen.
  draw_line(-10, -10, 329, 209, 1, LineForm::box);  // every edge off the screen
  EXPECT_EQ(count_lit(bench.video()), 0);
}

TEST(DrawLine, RefusesWhatItCannotTake) {
  ServiceBench bench;
  set_screen(1);
  // Turns a call's exception into its text. A call that throws nothing gives "no report", which
  // fails the comparison with a readable message.
  const auto report = [](auto&& call) {
    try {
      call();
    } catch (const ServiceError& e) {
      return std::string(e.what());
    }
    return std::string("no report");
  };
  EXPECT_EQ(report([] { draw_line(0, 0, 40000, 0); }), "draw_line: x 40000 is outside -32768 to 32767");
  EXPECT_EQ(report([] { draw_line(0, -32768.6f, 0, 0); }), "draw_line: y -32768.6 is outside -32768 to 32767");
  EXPECT_EQ(report([] { draw_line(0, 0, 1, 1, 4); }), "draw_line: colour 4 is outside -1 to 3");
  // Comparisons with NaN are false, so a plain test against the two limits would let it through;
  // it has a message of its own.
  EXPECT_EQ(report([] { draw_line(0, NAN, 1, 1); }), "draw_line: y is not a number");
  set_screen(2);
  EXPECT_EQ(report([] { draw_line(0, 0, 1, 1, 2); }), "draw_line: colour 2 is outside -1 to 1");
  set_screen(0);
  EXPECT_NE(report([] { draw_line(0, 0, 1, 1); }).find("draw_line: needs a graphics screen"), std::string::npos);
}

// Extent of the lit pixels.
struct Bounds {
  // The limits start inside out, so the first lit pixel sets all four. A blank screen leaves right
  // below left and bottom above top.
  int left = 10000, right = -1, top = 10000, bottom = -1;
};
Bounds bounds(const VideoAdapter& v, int width = 320, int bits = 2) {
  Bounds b;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < width; ++x)
      if (pixel(v, x, y, bits) != 0) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

TEST(DrawCircle, SizeAspectAndColour) {
  // The radii expected on screen, in pixels. Radius 70 gives 70 * 5/6 = 58.3, so 58 in mode 1, and
  // 70 * 5/12 = 29.2, so 29 in mode 2. Aspect 2 keeps the height of 40 and halves the width to 20.
  struct Case {
    int mode;
    float radius;
    Arg aspect;
    int rx, ry;
  };
  // Vertical radius 5/6 of the horizontal in mode 1, 5/12 in mode 2; an
  // aspect above 1 narrows the width instead. 15 * 5/6 is a hair under
  // 12.5 in single precision: the eyes of the face are 25 pixels high.
  const Case cases[] = {{1, 70, keep, 70, 58}, {1, 100, keep, 100, 83}, {1, 15, keep, 15, 12},
                        {2, 70, keep, 70, 29}, {1, 40, 2.0f, 20, 40},   {1, 0, keep, 0, 0}};
  for (const Case& c : cases) {
    ServiceBench bench;
    set_screen(static_cast<float>(c.mode));
    const int width = c.mode == 1 ? 320 : 640;
    const int bits = c.mode == 1 ? 2 : 1;
    draw_circle(static_cast<float>(width / 2), 100, c.radius, keep, keep, keep, c.aspect);
    const Bounds b = bounds(bench.video(), width, bits);
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " radius " + std::to_string(c.radius));
    // The centre pixel lies between the two halves, so a vertical radius of 12 makes 12 + 1 + 12 =
    // 25 rows. Radius 0 must leave just the centre.
    EXPECT_EQ(b.left, width / 2 - c.rx);
    EXPECT_EQ(b.right, width / 2 + c.rx);
    EXPECT_EQ(b.top, 100 - c.ry);
    EXPECT_EQ(b.bottom, 100 + c.ry);
    EXPECT_EQ(pixel(bench.video(), width / 2 - c.rx, 100, bits), c.mode == 1 ? 3 : 1);
  }
}

// Every outline, however small or flat, keeps a paint inside it from
// reaching the rest of the screen.
TEST(DrawCircle, OutlinesHaveNoGapsForPaint) {
  ServiceBench bench;
  set_screen(1);
  // With aspect 1.0 or 1.7 the vertical radius is the full radius, so from 101 on the outline
  // passes the top and bottom of the screen, and the screen's edge has to stop the paint there.
  for (float radius = 2; radius <= 118; radius += 1) {
    for (const Arg aspect : {Arg{}, Arg{0.3f}, Arg{1.0f}, Arg{1.7f}}) {
      clear_screen();
      draw_circle(160, 100, radius, keep, keep, keep, aspect);
      const Bounds b = bounds(bench.video());
      if (b.bottom - b.top < 2 || b.right - b.left < 2) continue;  // no inside to paint
      // The outline was drawn in the default colour 3, which is the border here, and the paint is
      // 1. A gap would let it reach the corner or the pixel just left of the outline.
      paint(160, 100, 1, 3);
      ASSERT_EQ(pixel(bench.video(), 0, 0), 0) << "radius " << radius << " aspect " << aspect.value_or(-1);
      ASSERT_EQ(pixel(bench.video(), b.left - 1, 100), 0) << "radius " << radius;
      ASSERT_EQ(pixel(bench.video(), 160, 100), 1) << "radius " << radius;
    }
  }
}

TEST(DrawCircle, ArcsRunCounterClockwiseFromAQuarterTurnUp) {
  constexpr float pi = std::numbers::pi_v<float>;
  // Angles are in radians, and the flags tell which quarters of the screen around the centre must
  // hold pixels.
  struct Case {
    float start, end;
    bool upper_right, upper_left, lower_left, lower_right;
  };
  const Case cases[] = {
      {0.1f, pi / 2 - 0.1f, true, false, false, false},
      {pi / 2 + 0.1f, pi - 0.1f, false, true, false, false},
      {pi + 0.1f, 1.5f * pi - 0.1f, false, false, true, false},
      {1.5f * pi + 0.1f, 2 * pi - 0.1f, false, false, false, true},
      {1.5f * pi + 0.1f, pi / 2 - 0.1f, true, false, false, true},  // through 0
  };
  for (const Case& c : cases) {
    ServiceBench bench;
    set_screen(1);
    // Stopping 0.1 short of an axis keeps the arc about 60 * 0.1 = 6 columns or 50 * 0.1 = 5 rows
    // away from it, so the sorting below does not hang on pixels at x = 160 or y = 100.
    draw_circle(160, 100, 60, keep, c.start, c.end);
    int quarter[4] = {0, 0, 0, 0};  // upper right, upper left, lower left, lower right
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (pixel(bench.video(), x, y)) ++quarter[y < 100 ? (x > 160 ? 0 : 1) : (x < 160 ? 2 : 3)];
    SCOPED_TRACE("arc " + std::to_string(c.start) + " to " + std::to_string(c.end));
    EXPECT_EQ(quarter[0] > 0, c.upper_right);
    EXPECT_EQ(quarter[1] > 0, c.upper_left);
    EXPECT_EQ(quarter[2] > 0, c.lower_left);
    EXPECT_EQ(quarter[3] > 0, c.lower_right);
  }
  // A negative end also draws the radius to it: here straight down.
  ServiceBench bench;
  set_screen(1);
  // The vertical radius is 60 * 5/6 = 50, so the line down from the centre covers rows 100 to 150.
  draw_circle(160, 100, 60, 2, pi, -1.5f * pi);
  for (int y = 100; y <= 150; ++y) EXPECT_EQ(pixel(bench.video(), 160, y), 2) << y;
  // An angle of 7 is more than a full turn, about 6.28.
  EXPECT_THROW(draw_circle(160, 100, 60, keep, 7.0f), ServiceError);
  EXPECT_THROW(draw_circle(160, 100, -1), ServiceError);
  EXPECT_THROW(draw_circle(160, 100, 40000), ServiceError);
}

}  // namespace
}  // namespace cga
