// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the screen shows a text: what wait-text asks once a frame. It
// looks only at what was written since its last look.
//
// A text screen's text is kept up to date from the cells written
// (ScreenText). On a graphics screen most of what is drawn is no text at
// all, and reading every written cell as a glyph would cost more than the
// drawing: instead the cells that could hold the text's first lit
// character are found from one line of their pixels (kept up to date from
// the scan lines written), and the screen is read as text only at those.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/screen_text.h"

namespace cga {

class TextWatch {
 public:
  // Whether `text` is on a row of the screen, as screen_rows reads it.
  // `again`: the text of the last call, which found it nowhere; then the
  // screen is looked at only if something was written since.
  bool shows(const VideoAdapter& video, std::string_view text, bool again);

 private:
  bool choose_anchor(std::string_view text);
  // The codes of `text` and its search table, made once a text.
  void learn(std::string_view text);
  bool found_in(std::string_view part) const;
  bool found_around_changes(size_t length) const;
  bool shows_anew(const VideoAdapter& video, std::string_view text, bool again);
  bool shows_in_graphics(const VideoAdapter& video, std::string_view text, bool again);
  void sift(const VideoAdapter& video, int row, int first, int count);

  ScreenText screen_;  // text screens, and a text without a lit character
  // The text looked for on it: its codes, and for each code how far a
  // search may move on when it is the last of the part compared (Horspool).
  std::string learnt_;
  ScreenText::Codes codes_{};
  std::array<uint16_t, 256> skip_{};
  bool learnt_last_ = false;  // the last call was on a text screen (and learnt its text)
  // A graphics screen, sifted for the text's first lit character.
  std::string text_;     // the text the anchor is of
  int anchor_ = -1;      // its place in the text (-1: none)
  int line_ = 0;         // the line of its glyph that cells are sifted by
  uint8_t lit_ = 0;      // that line's lit pixels
  bool sifted_ = false;  // the candidates below are of the screen as last seen
  uint8_t mode_ = 0;     // the graphics mode bits they were sifted in
  uint64_t seen_ = 0;    // video memory's count of writes then
  // Cells whose sifting line is the anchor's: a bit a column, a pair a row.
  std::array<std::array<uint64_t, 2>, 25> candidates_{};
};

}  // namespace cga
