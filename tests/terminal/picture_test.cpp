// Pictures through libchafa keep the CGA's colours exact and in place.
#include <gtest/gtest.h>

#include "frontends/terminal/picture.h"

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
