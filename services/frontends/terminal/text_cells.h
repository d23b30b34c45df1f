// A text screen of the standard geometry as terminal cells: the adapter's
// characters and attributes read straight from video memory, with the border
// as a one-cell frame around them.
#pragma once

#include <cstdint>

#include "frontends/terminal/cells.h"
#include "machine/video.h"

namespace cga::terminal {

// 40 or 80 columns by 25 rows of 8 scan lines, in a text mode, video on:
// the screens that are shown as text. Everything else is a picture.
bool standard_text_screen(const VideoAdapter& video);

// The size of the text view of a standard screen, border included: every
// cell of a 40-column screen takes two terminal columns, so both widths
// give the same shape.
inline constexpr int kTextViewColumns = 82;
inline constexpr int kTextViewRows = 27;

struct TextView {
  Grid grid;
  CursorPlace cursor;
};

// `frame_count` is the machine's: blinking text shows for 16 frames and
// hides for 16, as on the adapter.
TextView text_view(const VideoAdapter& video, uint64_t frame_count);

// What the two terminal columns of a 40-column cell show: the glyph, then
// the part of it that reaches into the right half (a horizontal stroke, a
// block, or nothing).
struct WideGlyph {
  char32_t left;
  char32_t right;
};
WideGlyph wide_glyph(uint8_t code);

}  // namespace cga::terminal
