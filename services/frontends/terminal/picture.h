// SPDX-License-Identifier: GPL-2.0-or-later
// Screens that are not plain text (the graphics modes, a CRTC reprogrammed
// to other geometries, a screen too big for the terminal) as pictures of the
// rendered frame, through libchafa.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "frontends/terminal/cells.h"
#include "frontends/terminal/input_filter.h"

namespace cga::terminal {

enum class GraphicsMode { symbols, sixel, kitty };

struct GraphicsChoice {
  GraphicsMode mode = GraphicsMode::symbols;
  std::string notice;  // why a mode asked for is not used, or empty
};

// --terminal-graphics, given what the terminal answered at start: `auto`
// takes kitty where the terminal confirmed it, else sixel where its device
// attributes hold 4, else symbols. The environment (chafa's terminal
// database: TERM and the emulators' own variables) only adds: it is heard
// when the terminal did not answer at all. `sixel` or `kitty` asked for and
// not confirmed falls back to symbols, with a notice saying so.
GraphicsChoice choose_graphics(const std::string& option, const TerminalReplies& replies);

// The part of the frame a picture shows: the active area with 8 pixels and
// 8 scan lines of border around it, so that at the natural size of 82 x 27
// cells a picture and a text screen have the same shape and frame.
inline constexpr int kPictureLeft = Frame::kActiveX - 8;
inline constexpr int kPictureTop = Frame::kActiveY - 8;
inline constexpr int kPictureWidth = 640 + 16;
inline constexpr int kPictureHeight = 200 + 16;

// The picture with black around it so that, stretched over `width` x
// `height` pixels, it keeps picture_shape(): whole cells (and sixel's bands
// of 6 pixel rows) rarely have that shape exactly. BGRA words, the picture's
// kPictureWidth x kPictureHeight at (left, top).
struct PaddedPicture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, left = 0, top = 0;
};
PaddedPicture padded_picture(const Frame& frame, int width, int height);

// A kitty graphics image of the frame over `columns` x `rows` cells of
// `cell_width` x `cell_height` pixels, compressed with zlib: RGB pixels,
// enlarged by whole numbers toward the cells' size, sent in chunks; the
// cursor does not move.
std::string kitty_image(const Frame& frame, int columns, int rows, int cell_width, int cell_height);

class Picture {
 public:
  explicit Picture(GraphicsMode mode);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  GraphicsMode mode() const { return mode_; }
  // Symbols: the frame as `columns` x `rows` cells of block symbols in
  // 24-bit colour.
  Grid symbols(const Frame& frame, int columns, int rows);
  // Sixel or kitty: the sequence that draws the frame at the cursor over
  // `columns` x `rows` cells of `cell_width` x `cell_height` pixels.
  // Empty when the canvas is too small to draw on (see can_draw_image).
  std::string image(const Frame& frame, int columns, int rows, int cell_width, int cell_height);
  // Whether an image of that many pixels can be drawn: a sixel band is 6
  // pixels high, and chafa divides by zero on a canvas lower than one.
  static bool can_draw_image(int columns, int rows, int cell_width, int cell_height);

 private:
  struct Chafa;
  GraphicsMode mode_;
  std::unique_ptr<Chafa> chafa_;
};

}  // namespace cga::terminal
