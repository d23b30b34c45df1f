// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/picture.h"

#include <chafa.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontends/terminal/layout.h"

extern char** environ;

namespace cga::terminal {

namespace {

ChafaTermInfo* detect_terminal() {
  return chafa_term_db_detect(chafa_term_db_get_default(), environ);
}

// The picture's pixels as BGRA bytes: 0xRRGGBB in a little-endian word is
// B, G, R, 0, and the alpha must be opaque.
std::vector<uint32_t> crop(const Frame& frame) {
  std::vector<uint32_t> out(static_cast<size_t>(kPictureWidth) * kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      out[static_cast<size_t>(y) * kPictureWidth + x] = frame.at(kPictureLeft + x, kPictureTop + y) | 0xFF000000u;
  return out;
}

}  // namespace

PaddedPicture padded_picture(const Frame& frame, int width, int height) {
  PaddedPicture out;
  out.width = kPictureWidth;
  out.height = kPictureHeight;
  if (width > 0 && height > 0) {
    const double shape = picture_shape();
    if (static_cast<double>(width) / height > shape)
      out.width = static_cast<int>(std::lround(kPictureWidth * width / (height * shape)));
    else
      out.height = static_cast<int>(std::lround(kPictureHeight * height * shape / width));
  }
  out.left = (out.width - kPictureWidth) / 2;
  out.top = (out.height - kPictureHeight) / 2;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0xFF000000u);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      out.pixels[static_cast<size_t>(y + out.top) * out.width + x + out.left] =
          frame.at(kPictureLeft + x, kPictureTop + y) | 0xFF000000u;
  return out;
}

namespace {

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace

std::string kitty_image(const Frame& frame, int columns, int rows, int cell_width, int cell_height) {
  const int width = columns * cell_width, height = rows * cell_height;
  const PaddedPicture picture = padded_picture(frame, width, height);
  // Enlarged by whole numbers, nearest-neighbour, to within twice the
  // cells' size, so that the terminal's own smooth scaling to the cells
  // softens only the seams between the adapter's pixels.
  const int across = std::max(1, width / picture.width);
  const int down = std::max(1, height / picture.height);
  const int w = picture.width * across, h = picture.height * down;
  std::string rgb(static_cast<size_t>(w) * h * 3, '\0');
  size_t at = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = &picture.pixels[static_cast<size_t>(y / down) * picture.width];
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x / across];
      rgb[at++] = static_cast<char>(p >> 16);
      rgb[at++] = static_cast<char>(p >> 8);
      rgb[at++] = static_cast<char>(p);
    }
  }
  // The protocol's zlib option: the adapter's flat colours compress to a
  // few kilobytes where the raw pixels are megabytes. zlib's default level:
  // a third of the fastest level's bytes for twice its time (about 20 ms a
  // picture), and a slow link is what this is for.
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rgb.data()),
                static_cast<uLong>(rgb.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  packed.resize(packed_size);
  const std::string data = base64(packed);
  // Image 1 in placement 1 of `columns` x `rows` cells, replaced by the
  // next; the cursor stays where it was (C=1); no replies (q=2), in chunks
  // of 4096 as the protocol wants.
  constexpr size_t kChunk = 4096;
  std::string out;
  for (size_t i = 0; i < data.size() || i == 0; i += kChunk) {
    const bool more = i + kChunk < data.size();
    out += "\x1b_G";
    if (i == 0)
      out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=" + std::to_string(w) + ",v=" + std::to_string(h) +
             ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",";
    else
      out += "q=2,";
    out += more ? "m=1;" : "m=0;";
    out += data.substr(i, kChunk);
    out += "\x1b\\";
  }
  return out;
}

namespace {

}  // namespace

GraphicsChoice choose_graphics(const std::string& option, const TerminalReplies& replies) {
  if (option == "symbols") return {};
  if (option == "sixel") {
    if (replies.sixel()) return {GraphicsMode::sixel, {}};
    return {GraphicsMode::symbols, "the terminal did not confirm sixel graphics: pictures were drawn in symbols"};
  }
  if (option == "kitty") {
    if (replies.kitty_graphics) return {GraphicsMode::kitty, {}};
    return {GraphicsMode::symbols, "the terminal did not confirm kitty graphics: pictures were drawn in symbols"};
  }
  if (replies.kitty_graphics) return {GraphicsMode::kitty, {}};
  if (replies.sixel()) return {GraphicsMode::sixel, {}};
  if (replies.attributes) return {};  // it answered, without either
  ChafaTermInfo* info = detect_terminal();
  GraphicsChoice out;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) out.mode = GraphicsMode::kitty;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) out.mode = GraphicsMode::sixel;
  chafa_term_info_unref(info);
  return out;
}

struct Picture::Chafa {
  ChafaTermInfo* term = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvas* canvas = nullptr;
  int columns = 0, rows = 0, cell_width = 0, cell_height = 0;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (symbols != nullptr) chafa_symbol_map_unref(symbols);
    if (term != nullptr) chafa_term_info_unref(term);
  }

  // One canvas is kept while the size stays; a resize makes a new one.
  ChafaCanvas* canvas_for(GraphicsMode mode, int c, int r, int cw, int ch) {
    if (canvas != nullptr && c == columns && r == rows && cw == cell_width && ch == cell_height) return canvas;
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, c, r);
    // Always 24-bit: the CGA's colours are exact, whatever COLORTERM says.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    if (mode == GraphicsMode::symbols) {
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_symbol_map(config, symbols);
    } else {
      chafa_canvas_config_set_pixel_mode(config,
                                         mode == GraphicsMode::sixel ? CHAFA_PIXEL_MODE_SIXELS : CHAFA_PIXEL_MODE_KITTY);
      chafa_canvas_config_set_cell_geometry(config, cw, ch);
    }
    canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    columns = c;
    rows = r;
    cell_width = cw;
    cell_height = ch;
    return canvas;
  }

  void draw(ChafaCanvas* target, const Frame& frame) {
    const std::vector<uint32_t> pixels = crop(frame);
    chafa_canvas_draw_all_pixels(target, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(pixels.data()),
                                 kPictureWidth, kPictureHeight, kPictureWidth * 4);
  }

  // The picture padded to the shape it keeps on a canvas of `width` x
  // `height` pixels, which chafa stretches it over.
  void draw_padded(ChafaCanvas* target, const Frame& frame, int width, int height) {
    const PaddedPicture picture = padded_picture(frame, width, height);
    chafa_canvas_draw_all_pixels(target, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(picture.pixels.data()), picture.width, picture.height,
                                 picture.width * 4);
  }
};

Picture::Picture(GraphicsMode mode) : mode_(mode), chafa_(std::make_unique<Chafa>()) {
  // What the environment tells, with every sequence it lacks taken from
  // chafa's fallback, so that a mode asked for by name is always drawn.
  chafa_->term = detect_terminal();
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  chafa_term_info_supplement(chafa_->term, fallback);
  chafa_term_info_unref(fallback);
  // Blocks, halves, quarters and shades draw the CGA's hard-edged pixels
  // best; wide and ambiguous-width symbols would break the cell grid.
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                            CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_STIPPLE));
  chafa_symbol_map_remove_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));
}

Picture::~Picture() = default;

Grid Picture::symbols(const Frame& frame, int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  ChafaCanvas* canvas = chafa_->canvas_for(GraphicsMode::symbols, columns, rows, 0, 0);
  chafa_->draw(canvas, frame);
  Grid grid(columns, rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      gint fg = 0;
      gint bg = 0;
      chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
      const gunichar glyph = chafa_canvas_get_char_at(canvas, x, y);
      // -1 means transparent, which an opaque frame never has; black then.
      grid.at(y, x) = Cell{glyph == 0 ? U' ' : static_cast<char32_t>(glyph), fg < 0 ? 0u : static_cast<uint32_t>(fg),
                           bg < 0 ? 0u : static_cast<uint32_t>(bg)};
    }
  }
  return grid;
}

bool Picture::can_draw_image(int columns, int rows, int cell_width, int cell_height) {
  constexpr long kLeast = 6;
  return columns > 0 && rows > 0 && cell_width > 0 && cell_height > 0 &&
         static_cast<long>(columns) * cell_width >= kLeast && static_cast<long>(rows) * cell_height >= kLeast;
}

std::string Picture::image(const Frame& frame, int columns, int rows, int cell_width, int cell_height) {
  if (!can_draw_image(columns, rows, cell_width, cell_height)) return {};
  if (mode_ == GraphicsMode::kitty) return kitty_image(frame, columns, rows, cell_width, cell_height);
  ChafaCanvas* canvas =
      chafa_->canvas_for(mode_, std::max(columns, 1), std::max(rows, 1), std::max(cell_width, 1), std::max(cell_height, 1));
  // A sixel image is a whole number of bands of 6 pixel rows, within the cells.
  chafa_->draw_padded(canvas, frame, columns * cell_width, rows * cell_height / 6 * 6);
  GString* printed = chafa_canvas_print(canvas, chafa_->term);
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace cga::terminal
