// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/terminal/colours.h"

#include <cstdlib>
#include <limits>

#include "display/display.h"

// Last: terminfo's header defines macros with common names (columns, lines).
#include <term.h>

namespace cga::terminal {

namespace {

// Sums the squared differences of red, green and blue. No square root is taken because callers
// only compare results; the largest, black against white, is 3 * 255 * 255 = 195075.
long distance(uint32_t a, uint32_t b) {
  const auto part = [](uint32_t c, int shift) { return static_cast<long>((c >> shift) & 0xFF); };
  long out = 0;
  for (const int shift : {16, 8, 0}) {
    const long d = part(a, shift) - part(b, shift);
    out += d * d;
  }
  return out;
}

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Takes 16 to 255 only: a lower index would make `i` negative and read outside kCubeLevels. Index
// 208 gives i = 192, so levels 5, 2 and 0: 0xFF8700.
uint32_t colour_256(int index) {
  if (index >= 232) {
    const auto grey = static_cast<uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int i = index - 16;
  return static_cast<uint32_t>(kCubeLevels[i / 36]) << 16 | static_cast<uint32_t>(kCubeLevels[i / 6 % 6]) << 8 |
         static_cast<uint32_t>(kCubeLevels[i % 6]);
}

// Appends only the parameters, with no escape or final `m`, so that append_colours can join both
// colours in one sequence.
void append_sgr_colour(std::string& out, uint32_t rgb, bool background, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::direct:
      out += background ? "48;2;" : "38;2;";
      out += std::to_string((rgb >> 16) & 0xFF) + ';' + std::to_string((rgb >> 8) & 0xFF) + ';' +
             std::to_string(rgb & 0xFF);
      break;
    case ColourDepth::indexed_256:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(nearest_256(rgb));
      break;
    case ColourDepth::ansi_16: {
      const int ansi = nearest_16(rgb);
      // Bright colours have their own base, so ANSI 9 as a background is 100 + 1 = 101, and 4 as a
      // foreground is 34.
      out += std::to_string((ansi >= 8 ? (background ? 100 : 90) : (background ? 40 : 30)) + ansi % 8);
      break;
    }
  }
}

}  // namespace

ColourDepth choose_colours(const std::string& option, const char* colorterm, bool xterm, int terminfo_colours,
                           bool terminfo_rgb) {
  if (option == "24bit") return ColourDepth::direct;
  if (option == "256") return ColourDepth::indexed_256;
  if (option == "16") return ColourDepth::ansi_16;
  if (colorterm != nullptr) {
    const std::string c = colorterm;
    if (c == "truecolor" || c == "24bit") return ColourDepth::direct;
  }
  // A COLORTERM with another value decides nothing and falls through to here.
  if (xterm || terminfo_rgb || terminfo_colours >= 1 << 24) return ColourDepth::direct;
  if (terminfo_colours >= 256) return ColourDepth::indexed_256;
  return ColourDepth::ansi_16;
}

ColourDepth terminal_colours(const std::string& option, int fd) {
  if (option != "auto") return choose_colours(option, nullptr, false, -1, false);
  const char* colorterm = std::getenv("COLORTERM");
  const bool xterm =
      std::getenv("XTERM_VERSION") != nullptr && std::getenv("TMUX") == nullptr && std::getenv("STY") == nullptr;
  // A first pass without terminfo: direct can only come from the environment here, and then no
  // entry is loaded.
  if (choose_colours("auto", colorterm, xterm, -1, false) == ColourDepth::direct) return ColourDepth::direct;
  int colours = -1;
  bool rgb = false;
  int error = 0;
  // setupterm replaces cur_term, so the caller's is kept and put back after the one loaded here is
  // freed.
  TERMINAL* saved = cur_term;
  // With a non-null `error`, setupterm returns a failure instead of printing a message and
  // exiting; `colours` then stays -1.
  if (setupterm(nullptr, fd, &error) == 0) {  // OK
    colours = tigetnum(const_cast<char*>("colors"));
    // tigetflag gives -1 for a name that is no boolean capability, hence the test for more than 0.
    rgb = tigetflag(const_cast<char*>("RGB")) > 0;
    del_curterm(cur_term);
  }
  set_curterm(saved);
  return choose_colours("auto", colorterm, xterm, colours, rgb);
}

int nearest_256(uint32_t rgb) {
  int best = 16;
  long best_distance = std::numeric_limits<long>::max();
  for (int index = 16; index < 256; ++index) {
    const long d = distance(rgb, colour_256(index));
    // Strictly less, so the lowest index wins a tie. 0xAAAAAA becomes grey 248 (168 a channel,
    // distance 12), not cube 145 (175, distance 75).
    if (d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

// Searches in the adapter's order, then swaps bits 0 and 2: adapter 12 becomes ANSI 9.
int nearest_16(uint32_t rgb) {
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (int cga = 0; cga < 16; ++cga) {
    const long d = distance(rgb, kPalette[static_cast<size_t>(cga)]);
    if (d < best_distance) {
      best = cga;
      best_distance = d;
    }
  }
  // The adapter's bits are blue, green, red, intensity; ANSI's red, green, blue.
  return (best & 8) | (best & 1) << 2 | (best & 2) | (best & 4) >> 2;
}

void append_colours(std::string& out, uint32_t fg, uint32_t bg, ColourDepth depth) {
  out += "\x1b[";
  append_sgr_colour(out, fg, false, depth);
  out += ';';
  append_sgr_colour(out, bg, true, depth);
  out += 'm';
}

}  // namespace cga::terminal
