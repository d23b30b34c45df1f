// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures through libchafa keep the CGA's colours exact and in place.
#include <gtest/gtest.h>

#include "frontends/terminal/picture.h"

#include <zlib.h>

#include <cstdio>
#include <map>

#include "frontends/terminal/layout.h"

namespace cga::terminal {
namespace {

// A frame whose picture area is split: `left` on the left half, `right` on
// the right.
Frame split_frame(uint32_t left, uint32_t right) {
  Frame frame;
  for (int y = 0; y < Frame::kHeight; ++y)
    for (int x = 0; x < Frame::kWidth; ++x)
      frame.pixels[static_cast<size_t>(y) * Frame::kWidth + x] = x < kPictureLeft + kPictureWidth / 2 ? left : right;
  return frame;
}

// The colour a cell shows over most of its area: its background where
// the glyph is a space, its foreground where the glyph is a full block.
uint32_t seen(const Cell& cell) { return cell.glyph == U'\u2588' ? cell.fg : cell.bg; }

TEST(TerminalPicture, SymbolsKeepTheExactColoursOfTheFrame) {
  Picture picture(GraphicsMode::symbols);
  const Frame frame = split_frame(kPalette[11], kPalette[6]);  // light cyan | brown
  const Grid grid = picture.symbols(frame, 82, 27);
  ASSERT_EQ(grid.width(), 82);
  ASSERT_EQ(grid.height(), 27);
  for (int row = 0; row < 27; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(seen(grid.at(row, 5)), 0x55FFFFu);
    EXPECT_EQ(seen(grid.at(row, 76)), 0xAA5500u);
  }
}

TEST(TerminalPicture, AReducedPictureHasTheSizeAskedFor) {
  Picture picture(GraphicsMode::symbols);
  const Grid grid = picture.symbols(split_frame(kPalette[15], kPalette[0]), 40, 13);
  EXPECT_EQ(grid.width(), 40);
  EXPECT_EQ(grid.height(), 13);
  EXPECT_EQ(seen(grid.at(6, 2)), 0xFFFFFFu);
  EXPECT_EQ(seen(grid.at(6, 37)), 0x000000u);
}

TEST(TerminalPicture, SixelAndKittyImagesAreTheirSequences) {
  const Frame frame = split_frame(kPalette[4], kPalette[1]);
  Picture sixel(GraphicsMode::sixel);
  const std::string s = sixel.image(frame, 82, 27, 10, 20);
  EXPECT_NE(s.find("\x1bP"), std::string::npos) << "a sixel image is a device control string";
  Picture kitty(GraphicsMode::kitty);
  const std::string k = kitty.image(frame, 82, 27, 10, 20);
  EXPECT_NE(k.find("\x1b_G"), std::string::npos) << "a kitty image is an APC graphics command";
}

TEST(TerminalPicture, ASixelImageSaysItsSizeWithinTheCellsItIsGiven) {
  // The raster attributes ("Pan;Pad;Ph;Pv after the q) give the image's
  // size in pixels, of square pixels: within the cells it is drawn in (the
  // layout keeps those off the terminal's last row), filling them to within
  // a cell one way or the other.
  const Frame frame = split_frame(kPalette[4], kPalette[1]);
  struct Case {
    int columns, rows, cell_width, cell_height;
  };
  for (const Case& c : {Case{80, 24, 6, 13}, Case{80, 25, 6, 13}, Case{100, 36, 6, 13}, Case{132, 43, 6, 13},
                        Case{200, 60, 6, 13}, Case{82, 27, 10, 20}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Picture sixel(GraphicsMode::sixel);
    const std::string s = sixel.image(frame, c.columns, c.rows, c.cell_width, c.cell_height);
    const size_t start = s.find("\x1bP");
    ASSERT_NE(start, std::string::npos);
    const size_t q = s.find('q', start);
    ASSERT_NE(q, std::string::npos);
    ASSERT_EQ(s[q + 1], '"') << "no raster attributes";
    int pan = 0, pad = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(s.c_str() + q + 2, "%d;%d;%d;%d", &pan, &pad, &width, &height), 4);
    EXPECT_EQ(pan, 1);
    EXPECT_EQ(pad, 1);  // square pixels: the shape is in the pixels themselves
    EXPECT_LE(width, c.columns * c.cell_width);
    EXPECT_LE(height, c.rows * c.cell_height);
    EXPECT_TRUE(width > (c.columns - 1) * c.cell_width || height > (c.rows - 1) * c.cell_height)
        << width << "x" << height << " fills neither way";
  }
}

TEST(TerminalPicture, AnImageIsPaddedToTheWindowsShapeOnAnyCanvas) {
  const Frame frame = split_frame(kPalette[4], kPalette[1]);
  // Canvases of whole cells (6 x 13 and 10 x 20) as the layout makes them,
  // and the extremes.
  const int canvases[][2] = {{378, 294}, {372, 299}, {396, 312}, {570, 450}, {966, 762}, {820, 540}, {2000, 300},
                             {300, 2000}, {656, 518}};
  for (const auto& [width, height] : canvases) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const PaddedPicture p = padded_picture(frame, width, height);
    ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.width) * p.height);
    // The 640 x 200 area stretched over the canvas with the padding: 4:3.
    const double area_width = 640.0 * width / p.width, area_height = 200.0 * height / p.height;
    EXPECT_NEAR(area_width / area_height, 4.0 / 3.0, 4.0 / 3.0 * 0.005);
    // The picture whole inside, the padding black.
    EXPECT_GE(p.left, 0);
    EXPECT_GE(p.top, 0);
    EXPECT_LE(p.left + kPictureWidth, p.width);
    EXPECT_LE(p.top + kPictureHeight, p.height);
    EXPECT_EQ(p.pixels[static_cast<size_t>(p.top + 100) * p.width + p.left + 10], kPalette[4] | 0xFF000000u);
    EXPECT_EQ(p.pixels[static_cast<size_t>(p.top + 100) * p.width + p.left + kPictureWidth - 10],
              kPalette[1] | 0xFF000000u);
    if (p.left > 0) {
      EXPECT_EQ(p.pixels[static_cast<size_t>(p.top + 100) * p.width], 0xFF000000u);
    }
    if (p.top > 0) {
      EXPECT_EQ(p.pixels[static_cast<size_t>(p.left + 10)], 0xFF000000u);
    }
  }
}

std::string unbase64(const std::string& text) {
  std::string out;
  uint32_t value = 0;
  int bits = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9') digit = c - '0' + 52;
    else if (c == '+') digit = 62;
    else if (c == '/') digit = 63;
    if (digit < 0) continue;
    value = value << 6 | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 0xFF);
    }
  }
  return out;
}

TEST(TerminalPicture, KittyImagesAreCompressedChunksThatKeepTheCursor) {
  const Frame frame = split_frame(kPalette[4], kPalette[1]);
  struct Case {
    int columns, rows, cell_width, cell_height;
  };
  for (const Case& c : {Case{66, 23, 6, 13}, Case{82, 27, 10, 20}, Case{160, 58, 10, 20}, Case{20, 6, 8, 16}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const std::string image = kitty_image(frame, c.columns, c.rows, c.cell_width, c.cell_height);
    std::map<std::string, std::string> keys;
    std::string data;
    size_t at = 0;
    int chunks = 0;
    bool last = false;
    while (at < image.size()) {
      ASSERT_FALSE(last) << "nothing after the chunk with m=0";
      ASSERT_EQ(image.compare(at, 3, "\x1b_G"), 0);
      const size_t semicolon = image.find(';', at);
      const size_t end = image.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      std::string control = image.substr(at + 3, semicolon - at - 3);
      for (size_t p = 0; p < control.size();) {
        const size_t comma = std::min(control.find(',', p), control.size());
        const std::string pair = control.substr(p, comma - p);
        keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        p = comma + 1;
      }
      const std::string payload = image.substr(semicolon + 1, end - semicolon - 1);
      EXPECT_LE(payload.size(), 4096u);
      data += payload;
      last = keys["m"] == "0";
      ++chunks;
      at = end + 2;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(keys["a"], "T");
    EXPECT_EQ(keys["f"], "24");
    EXPECT_EQ(keys["o"], "z");
    EXPECT_EQ(keys["C"], "1") << "the cursor stays: an image never scrolls the screen";
    EXPECT_EQ(keys["c"], std::to_string(c.columns));
    EXPECT_EQ(keys["r"], std::to_string(c.rows));
    const int w = std::stoi(keys["s"]), h = std::stoi(keys["v"]);
    const std::string packed = unbase64(data);
    std::string rgb(static_cast<size_t>(w) * h * 3, '\0');
    uLongf size = static_cast<uLongf>(rgb.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rgb.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         static_cast<uLong>(packed.size())),
              Z_OK);
    ASSERT_EQ(size, rgb.size());
    const auto pixel = [&](int x, int y) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      return static_cast<uint32_t>(static_cast<unsigned char>(rgb[i])) << 16 |
             static_cast<uint32_t>(static_cast<unsigned char>(rgb[i + 1])) << 8 |
             static_cast<unsigned char>(rgb[i + 2]);
    };
    EXPECT_EQ(pixel(w * 3 / 10, h / 2), kPalette[4]);
    EXPECT_EQ(pixel(w * 7 / 10, h / 2), kPalette[1]);
    // Far smaller than its raw pixels: a flat frame compresses to almost nothing.
    EXPECT_LT(image.size(), static_cast<size_t>(w) * h * 3 / 50);
    // The picture padded to the window's shape over the cells, enlarged by
    // whole numbers: the terminal stretches it over the cells.
    const PaddedPicture p = padded_picture(frame, c.columns * c.cell_width, c.rows * c.cell_height);
    EXPECT_EQ(w % p.width, 0);
    EXPECT_EQ(h % p.height, 0);
  }
}

TEST(TerminalPicture, GraphicsFromWhatTheTerminalConfirms) {
  TerminalReplies none;
  TerminalReplies vt340;
  vt340.attributes = true;
  vt340.attribute_values = {63, 1, 2, 4, 6};
  TerminalReplies kitty;
  kitty.attributes = true;
  kitty.attribute_values = {62, 22};
  kitty.kitty_graphics = true;
  TerminalReplies plain;
  plain.attributes = true;
  plain.attribute_values = {62, 22};
  EXPECT_EQ(choose_graphics("symbols", vt340).mode, GraphicsMode::symbols);
  EXPECT_EQ(choose_graphics("auto", vt340).mode, GraphicsMode::sixel);
  EXPECT_EQ(choose_graphics("auto", kitty).mode, GraphicsMode::kitty);
  EXPECT_EQ(choose_graphics("auto", plain).mode, GraphicsMode::symbols);
  EXPECT_EQ(choose_graphics("sixel", vt340).mode, GraphicsMode::sixel);
  EXPECT_TRUE(choose_graphics("sixel", vt340).notice.empty());
  const GraphicsChoice unconfirmed = choose_graphics("sixel", plain);
  EXPECT_EQ(unconfirmed.mode, GraphicsMode::symbols);
  EXPECT_EQ(unconfirmed.notice, "the terminal did not confirm sixel graphics: pictures were drawn in symbols");
  EXPECT_EQ(choose_graphics("kitty", none).mode, GraphicsMode::symbols);
  EXPECT_EQ(choose_graphics("kitty", kitty).mode, GraphicsMode::kitty);
}

}  // namespace
}  // namespace cga::terminal

namespace cga::terminal {
namespace {

// A terminal that reports tiny cells gives a canvas chafa cannot draw a
// sixel image on (it divides by zero under 6 pixels of height): no image
// then, and the front-end draws symbols.
TEST(TerminalPicture, NoImageOnACanvasTooSmallToDraw) {
  const Frame frame = split_frame(kPalette[4], kPalette[1]);
  Picture sixel(GraphicsMode::sixel);
  EXPECT_FALSE(Picture::can_draw_image(82, 1, 10, 5));
  EXPECT_EQ(sixel.image(frame, 82, 1, 10, 5), "");
  EXPECT_EQ(sixel.image(frame, 1, 1, 1, 1), "");
  EXPECT_TRUE(Picture::can_draw_image(82, 1, 10, 6));
  EXPECT_NE(sixel.image(frame, 82, 1, 10, 6), "");
}

}  // namespace
}  // namespace cga::terminal
