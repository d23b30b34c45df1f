// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's replies to the front-end's questions are taken out of the
// input wherever they come; keys around them go on unchanged.
#include <gtest/gtest.h>

#include "frontends/terminal/input_filter.h"
#include "frontends/terminal/key_reader.h"

namespace cga::terminal {
namespace {

using Clock = InputFilter::Clock;

// Each case goes through two filters, once a byte at a time and once whole, because a reply may be
// split at any byte between reads. The keys must come out the same both ways; the parsed replies
// are checked only on the split feed.
TEST(TerminalInputFilter, RepliesAreTakenOutAndKeysAroundThemKept) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
    // In these cases sixel is true exactly when 4 is among the values of the "\x1b[?...c" reply:
    // "63;1;2;4;..." has it, "62;22" does not.
    bool sixel, kitty;
    // The reply gives the height before the width, so "\x1b[6;20;10t" is a cell 10 wide and 20
    // high. Both stay 0 when no such reply came.
    int cell_width, cell_height;
  };
  const Case cases[] = {
      {"xterm as a VT340", "\x1b[?63;1;2;4;6;9;15;22c", "", true, false, 0, 0},
      {"no sixel", "\x1b[?62;22c", "", false, false, 0, 0},
      {"kitty answers", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", "", false, true, 0, 0},
      {"kitty refuses", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", "", false, false, 0, 0},
      {"the cell size", "\x1b[6;20;10t", "", false, false, 10, 20},
      {"typing before and after", "ab\x1b[?64;4cz\x1b[A", "ab" "z\x1b[A", true, false, 0, 0},
      {"other reports dropped too", "\x1b[>41;380;0c\x1b[4;480;640t\x1b]11;rgb:0/0/0\x07x", "x", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFilter filter;
    std::string keys;
    // One instant serves every feed, so no pause passes between bytes and a half-read sequence is
    // not given up.
    const auto t0 = Clock::now();
    // Byte by byte, as a slow link gives them, and all at once.
    for (char b : c.bytes) filter.feed(std::string_view(&b, 1), t0, keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(filter.replies().sixel(), c.sixel);
    EXPECT_EQ(filter.replies().kitty_graphics, c.kitty);
    EXPECT_EQ(filter.replies().cell_width, c.cell_width);
    EXPECT_EQ(filter.replies().cell_height, c.cell_height);
    InputFilter whole;
    std::string whole_keys;
    whole.feed(c.bytes, t0, whole_keys);
    EXPECT_EQ(whole_keys, c.keys);
  }
}

TEST(TerminalInputFilter, ALateReplyNeverBecomesKeys) {
  KeyReader reader;
  const auto t0 = KeyReader::Clock::now();
  reader.push("\x1b[?63;4c\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t", t0);
  // Nothing may come out even a second later, when a lone Esc left waiting would have been decided
  // as a key.
  EXPECT_TRUE(reader.take(false, t0).empty());
  EXPECT_TRUE(reader.take(false, t0 + std::chrono::seconds(1)).empty());
  EXPECT_TRUE(reader.replies().sixel());
}

TEST(TerminalInputFilter, AStringCutShortIsDroppedAfterAPauseAndTypingGoesOn) {
  InputFilter filter;
  std::string keys;
  const auto t0 = Clock::now();
  filter.feed("\x1bPq#0;2;0;0;0", t0, keys);
  EXPECT_EQ(keys, "");
  // While a string is unfinished the filter holds a time at which it will give up on it. The next
  // feed comes a second after the first, so the string is dropped before "hi" is read, and "hi"
  // passes as typing.
  ASSERT_TRUE(filter.settle_at().has_value());
  filter.feed("hi", t0 + std::chrono::seconds(1), keys);
  EXPECT_EQ(keys, "hi");
}

}  // namespace
}  // namespace cga::terminal
