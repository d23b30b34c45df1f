#include "frontends/terminal/picture.h"

#include <chafa.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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
  ChafaCanvas* canvas =
      chafa_->canvas_for(mode_, std::max(columns, 1), std::max(rows, 1), std::max(cell_width, 1), std::max(cell_height, 1));
  chafa_->draw(canvas, frame);
  GString* printed = chafa_canvas_print(canvas, chafa_->term);
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace cga::terminal
