// Where the screen goes in the terminal: as text at its natural size, or as
// a picture, reduced with a one-line notice when the terminal is too small.
#pragma once

#include <string>

namespace cga::terminal {

struct Layout {
  bool text = false;          // the text view; otherwise a picture
  int picture_row = 0;        // the picture's top terminal row
  int picture_columns = 0;    // its size in cells (0 when nothing fits)
  int picture_rows = 0;
  std::string notice;         // the too-small line on row 0, or empty
};

// `standard_text`: the screen is one the text view can show.
Layout plan_layout(bool standard_text, int terminal_columns, int terminal_rows);

}  // namespace cga::terminal
