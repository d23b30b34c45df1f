// SPDX-License-Identifier: GPL-2.0-or-later
// The colours a terminal can show: the adapter's 16 colours (and the
// blends a picture in symbols makes of them) in 24-bit colour where the
// terminal has it, else as the nearest of the xterm 256-colour cube and
// greys, else as the nearest of the 16 ANSI colours.
#pragma once

#include <cstdint>
#include <string>

namespace cga::terminal {

enum class ColourDepth { direct, indexed_256, ansi_16 };

// --terminal-colors: `24bit`, `256` or `16` as asked; `auto` from COLORTERM
// (`truecolor` or `24bit`), then xterm itself (`xterm`: it says who it is in
// XTERM_VERSION, with no tmux or screen in between, and draws 24-bit colour
// whatever TERM's entry says), then terminfo (its RGB flag or 2^24 colours:
// 24-bit; 256 colours or more: 256; fewer, or no entry: 16).
// `terminfo_colours` is the entry's number of colours (-1: none),
// `terminfo_rgb` its RGB flag.
ColourDepth choose_colours(const std::string& option, const char* colorterm, bool xterm, int terminfo_colours,
                           bool terminfo_rgb);
// The same for this process's terminal: TERM's terminfo entry, read once.
ColourDepth terminal_colours(const std::string& option, int fd);

// The 256-colour index nearest to `rgb`: one of the cube's 216 (16-231) or
// the 24 greys (232-255), whose colours are the same in every terminal (the
// first 16 are each terminal's own).
int nearest_256(uint32_t rgb);
// The ANSI colour nearest to `rgb` (0-7, 8-15 bright), taking the ANSI
// colours to be the adapter's own in their order (ANSI's red is bit 0,
// the adapter's blue).
int nearest_16(uint32_t rgb);

// SGR for the colours at that depth.
void append_colours(std::string& out, uint32_t fg, uint32_t bg, ColourDepth depth = ColourDepth::direct);

}  // namespace cga::terminal
