// SPDX-License-Identifier: GPL-2.0-or-later
// A text screen of the standard geometry as terminal cells: the adapter's
// characters and attributes read straight from video memory, one terminal
// column a cell in both widths, so that text copied from the terminal is the
// text as written.
#pragma once

#include <cstdint>

#include "frontends/terminal/cells.h"
#include "machine/video.h"

namespace cga::terminal {

// 40 or 80 columns by 25 rows of 8 scan lines, in a text mode, video on:
// the screens that are shown as text. Everything else is a picture.
bool standard_text_screen(const VideoAdapter& video);

struct TextView {
  Grid grid;            // columns x rows of the screen
  CursorPlace cursor;   // in the screen's cells
  uint32_t border = 0;  // the border's colour
};

// `frame_count` is the machine's: blinking text shows for 16 frames and
// hides for 16, as on the adapter.
TextView text_view(const VideoAdapter& video, uint64_t frame_count);

struct Layout;
// The terminal's cells for a text view placed by `layout`: the rows it
// shows, the border frame where the layout has room for it, blank around;
// `cursor` is set to where the terminal's cursor goes.
Grid place_text(const TextView& view, const Layout& layout, int columns, int rows, CursorPlace& cursor);

}  // namespace cga::terminal
