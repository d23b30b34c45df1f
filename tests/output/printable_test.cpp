// SPDX-License-Identifier: GPL-2.0-or-later
// Quoting input in messages: nothing a terminal would act on gets through.
#include "output/printable.h"

#include <gtest/gtest.h>

namespace cga {
namespace {

TEST(Printable, ControlsAreEscapedAndBadUtf8Replaced) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b]2;X\x07", "\\x1b]2;X\\x07"},
      {"tab\tnew\nline\r", "tab\\x09new\\x0aline\\x0d"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b" "31m", "\\u009b31m"},                 // C1 CSI
      {"caf\xc3\xa9 \xe2\x96\x91 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x96\x91 \xf0\x9f\x98\x80"},
      {"\xff", "\xef\xbf\xbd"},                         // not UTF-8
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},         // overlong /
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xe2\x96", "\xef\xbf\xbd\xef\xbf\xbd"},         // cut short
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace cga
