// SPDX-License-Identifier: GPL-2.0-or-later
// tools/fontgen, the build step that compiles the character set's drawing:
// every pixel lands in its bit, and a faulty drawing stops the build with
// one line that names the line at fault, leaving no table behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Result {
  int status;
  std::string errors;
};

class Fontgen : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The build folder: this test runs from its tests/ folder.
    tool = fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "fontgen";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    dir = cga::test::fresh_folder();
  }
  void TearDown() override { fs::remove_all(dir); }

  Result run(const std::string& drawing) {
    std::ofstream(dir / "font.txt") << drawing;
    const std::string command = tool.string() + " " + (dir / "font.txt").string() + " " + (dir / "out.cpp").string() +
                                " 2>" + (dir / "errors").string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, cga::test::read_file(dir / "errors")};
  }

 private:
  fs::path tool;
};

// A drawing whose glyph for code c has in row r the bits of (c + 3r) & 255,
// so that every code and row carries a different value.
std::string row_of(int bits) {
  std::string row;
  for (int x = 0; x < 8; ++x) row += (bits & (0x80 >> x)) ? '#' : '.';
  return row;
}
std::vector<std::string> drawing_lines() {
  std::vector<std::string> lines = {"; a comment", ""};
  char head[16];
  for (int code = 0; code < 256; ++code) {
    std::snprintf(head, sizeof head, "%02X U+0000", code);
    lines.push_back(head);
    for (int r = 0; r < 8; ++r) lines.push_back(row_of((code + 3 * r) & 255));
    lines.push_back("");
  }
  return lines;
}
std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST_F(Fontgen, EveryPixelLandsInItsBit) {
  const Result result = run(join(drawing_lines()));
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::string table = cga::test::read_file(dir / "out.cpp");
  for (int code : {0x00, 0x01, 0x41, 0x80, 0xC9, 0xFF}) {
    char row[96];
    const auto v = [code](int r) { return (code + 3 * r) & 255; };
    std::snprintf(row, sizeof row, "{{0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}},  // %02X", v(0), v(1),
                  v(2), v(3), v(4), v(5), v(6), v(7), code);
    EXPECT_NE(table.find(row), std::string::npos) << row;
  }
}

TEST_F(Fontgen, AFaultyDrawingStopsAtItsLine) {
  // Line numbers from 1: the comment, a blank, then glyph 00's code at 3,
  // its rows at 4 to 11, a blank, glyph 01's code at 13 ...
  struct Case {
    const char* what;
    void (*change)(Lines&);
    std::string message;
  };
  const Case cases[] = {
      {"a code out of order", [](Lines& l) { l[12] = "02 U+0000"; }, ":13: glyph 02 where 01 comes next"},
      {"a lower-case code", [](Lines& l) { l[12] = "0a"; }, ":13: expected the code of a glyph"},
      {"text after the code without a space", [](Lines& l) { l[12] = "01x"; }, ":13: expected the code of a glyph"},
      {"a short row", [](Lines& l) { l[3] = "#######"; }, ":4: a row of a glyph is 8 pixels"},
      {"a long row", [](Lines& l) { l[10] = "#########"; }, ":11: a row of a glyph is 8 pixels"},
      {"another mark", [](Lines& l) { l[4] = "##X....."; }, ":5: a row of a glyph is 8 pixels"},
      {"a blank line inside a glyph", [](Lines& l) { l[5] = ""; }, ":6: a row of a glyph is 8 pixels"},
      {"a glyph too few", [](Lines& l) { l.resize(l.size() - 10); }, ": 255 glyphs, not 256"},
      {"the last glyph cut short", [](Lines& l) { l.resize(l.size() - 3); }, ": the last glyph has fewer than 8 rows"},
      {"a glyph after FF", [](Lines& l) { l.push_back("00"); }, ": a glyph after FF"},
  };
  for (const Case& c : cases) {
    auto lines = drawing_lines();
    c.change(lines);
    fs::remove(dir / "out.cpp");
    const Result result = run(join(lines));
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.errors.rfind("fontgen: " + (dir / "font.txt").string(), 0), 0u) << c.what << ": " << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.what << ": " << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << c.what << ": " << result.errors;
    EXPECT_FALSE(fs::exists(dir / "out.cpp")) << c.what << ": no table is written";
  }
}

}  // namespace
