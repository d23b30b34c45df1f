// Where the screen goes for terminals of every size.
#include <gtest/gtest.h>

#include "frontends/terminal/layout.h"

namespace cga::terminal {
namespace {

TEST(TerminalLayout, TextWhenItFitsAReducedPictureWithANoticeWhenNot) {
  struct Case {
    bool standard_text;
    int columns, rows;
    bool text;
    int picture_row, picture_columns, picture_rows;
    bool notice;
  };
  const Case cases[] = {
      {true, 82, 27, true, 0, 82, 27, false},
      {true, 200, 60, true, 0, 82, 27, false},     // larger terminals keep the natural size
      {false, 82, 27, false, 0, 82, 27, false},    // graphics at the natural size
      {true, 80, 24, false, 1, 70, 23, true},      // the classic terminal is too small
      {true, 82, 26, false, 1, 76, 25, true},
      {false, 41, 100, false, 1, 41, 14, true},    // narrow: the width decides
      {true, 1, 1, false, 1, 0, 0, true},          // no room for a picture at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const Layout l = plan_layout(c.standard_text, c.columns, c.rows);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.picture_row, c.picture_row);
    EXPECT_EQ(l.picture_columns, c.picture_columns);
    EXPECT_EQ(l.picture_rows, c.picture_rows);
    EXPECT_EQ(!l.notice.empty(), c.notice);
    EXPECT_LE(static_cast<int>(l.notice.size()), c.columns) << "the notice is one line";
    EXPECT_LE(l.picture_row + l.picture_rows, std::max(c.rows, 1));
  }
  EXPECT_EQ(plan_layout(true, 80, 24).notice,
            "terminal 80x24 is smaller than the 82x27 this screen needs: showing it reduced");
}

}  // namespace
}  // namespace cga::terminal
