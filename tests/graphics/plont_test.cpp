// SPDX-License-Identifier: GPL-2.0-or-later
// PLONT through the headless runner, in a folder of its own: the face, the
// file it writes, and the two views loaded back from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plont/plont.h"
#include "support.h"
#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;
using test::pixel;

const char* kScript = R"(wait-text "Drawn on screen 1"
snap view1
wait-text "Press space bar to continue..."
snap view2
key a
wait 0.5
snap still2
key SPACE
wait-text "Plonted back"
snap view3
key SPACE
)";

// Pixel rows of text rows `first` to `last`.
bool in_rows(int y, int first, int last) { return y >= (first - 1) * 8 && y < last * 8; }

std::string snap(const test::RunResult& r, const std::string& name) { return test::read_file(r.folder + "/" + name + ".bin"); }

TEST(Plont, FaceFileAndBothViewsFromTheSameBytes) {
  test::InFolder here;
  const auto r = test::run(plont::program, kScript);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.memory, std::string(16384, '\0'));  // cleared at the end

  // The face: every area filled within its outline.
  const std::string view1 = snap(r, "view1");
  const std::pair<std::pair<int, int>, int> face[] = {
      {{160, 100}, 1}, {{160, 120}, 1}, {{160, 130}, 1}, {{160, 150}, 1}, {{130, 70}, 2}, {{190, 70}, 2},
      {{160, 138}, 2}, {{160, 140}, 2}, {{60, 100}, 3},  {{160, 17}, 3},  {{5, 100}, 0},  {{300, 190}, 0}};
  for (const auto& [at, value] : face) EXPECT_EQ(pixel(view1, at.first, at.second), value) << at.first << "," << at.second;
  EXPECT_EQ(r.rows.size(), 25u);
  const std::string text1 = test::read_file(r.folder + "/view1.txt");
  EXPECT_NE(text1.find("        BSAVE/PLONT DEMONSTRATION"), std::string::npos);

  // The file: our header, then the 16384 bytes of the first view.
  EXPECT_EQ(fs::directory_iterator(here.path())->path().filename(), "PLONT.DAT");
  const std::string file = test::read_file(here.file("PLONT.DAT"));
  ASSERT_EQ(file.size(), 16 + 16384u);
  EXPECT_EQ(file.substr(16), view1);

  // The second view: the same bytes but where its two lines were printed,
  // shown one bit a pixel: colour c at (x, y) lights (2x, y) for 2 and 3,
  // (2x + 1, y) for 1 and 3.
  const std::string view2 = snap(r, "view2");
  const VideoAdapter v2 = test::snapshot_adapter(r.folder, "view2");
  EXPECT_TRUE(v2.hires_graphics());
  for (int y = 0; y < 200; ++y) {
    if (in_rows(y, 22, 23)) continue;
    for (int x = 0; x < 320; ++x) {
      const int c = pixel(view1, x, y);
      ASSERT_EQ(pixel(view2, 2 * x, y, 1), c >> 1) << x << "," << y;
      ASSERT_EQ(pixel(view2, 2 * x + 1, y, 1), c & 1) << x << "," << y;
    }
  }
  const std::pair<int, int> stripes[] = {{160, 100}, {130, 70}, {60, 100}};
  for (const auto& [x, y] : stripes) {
    const int c = pixel(view1, x, y);
    EXPECT_EQ(test::shown(v2, 2 * x, y, true), c & 2 ? kPalette[15] : 0u);
    EXPECT_EQ(test::shown(v2, 2 * x + 1, y, true), c & 1 ? kPalette[15] : 0u);
  }
  const std::string text2 = test::read_file(r.folder + "/view2.txt");
  EXPECT_NE(text2.find(std::string(26, ' ') + "Plonted into Screen 2"), std::string::npos) << text2;
  // Another key does not move it on.
  EXPECT_EQ(snap(r, "still2"), view2);

  // The third view: every pixel back as it was, in the other colours.
  const std::string view3 = snap(r, "view3");
  const VideoAdapter v3 = test::snapshot_adapter(r.folder, "view3");
  for (int y = 0; y < 200; ++y) {
    if (in_rows(y, 20, 24)) continue;
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(view3, x, y), pixel(view1, x, y)) << x << "," << y;
  }
  EXPECT_EQ(v3.mode_control & 0x04, 0);
  EXPECT_EQ(test::shown(v3, 5, 100), kPalette[1]);     // blue background
  EXPECT_EQ(test::shown(v3, 160, 100), kPalette[2]);   // green face
  EXPECT_EQ(test::shown(v3, 130, 70), kPalette[4]);    // red eyes
  EXPECT_EQ(test::shown(v3, 60, 100), kPalette[6]);    // brown outline
  const VideoAdapter v1 = test::snapshot_adapter(r.folder, "view1");
  EXPECT_EQ(test::shown(v1, 5, 100), kPalette[6]);     // first: brown background
  EXPECT_EQ(test::shown(v1, 160, 100), kPalette[3]);   // cyan face
  EXPECT_EQ(test::shown(v1, 130, 70), kPalette[4]);    // red eyes
  // The long lines run on into the next rows.
  const VideoAdapter after = v3;
  const std::vector<std::string> rows = screen_rows(after);
  EXPECT_EQ(rows[19].substr(8), "Plonted back into scn 1 with dif");
  EXPECT_EQ(rows[20].substr(0, 8), "f. color");
  EXPECT_EQ(rows[22].substr(26), "Press space ba");
  EXPECT_EQ(rows[23].substr(0, 12), "r to quit...");
}

TEST(Plont, ASecondRunReplacesTheFileAlsoInAnotherCase) {
  test::InFolder here;
  std::ofstream(here.file("plont.dat")) << "left over from an earlier run";
  const auto first = test::run(plont::program, kScript);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto second = test::run(plont::program, kScript);
  ASSERT_EQ(second.status, 0) << second.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(here.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"plont.dat"});
  const std::string file = test::read_file(here.file("plont.dat"));
  EXPECT_EQ(file.substr(16), snap(second, "view1"));
}

TEST(Plont, AFileThatCannotBeWrittenEndsItWithAReport) {
  test::InFolder here;
  // A folder in the file's place cannot be replaced, not even by root.
  fs::create_directory(here.file("Plont.Dat"));
  auto r = test::run(plont::program, kScript, {"--run-for", "30"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.state["report"], "save_memory: cannot write \"PLONT.DAT\": Is a directory");
  EXPECT_TRUE(fs::is_directory(here.file("Plont.Dat")));
  // A read-only folder, run as its owner (nobody, when the tests run as
  // root, who may write any folder).
  fs::remove(here.file("Plont.Dat"));
  test::give_to_unprivileged(here.path());
  fs::permissions(here.path(), fs::perms::owner_read | fs::perms::owner_exec);
  test::as_unprivileged([] {
    const auto refused = test::run(plont::program, kScript, {"--run-for", "30"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.state["report"], "save_memory: cannot create \"PLONT.DAT\": Permission denied");
  });
  fs::permissions(here.path(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(here.path()));
}

TEST(Plont, AFifoInPlaceOfTheFileEndsItWithAReportAtOnce) {
  test::InFolder here;
  ASSERT_EQ(::mkfifo(here.file("plont.dat").c_str(), 0600), 0);
  const auto r = test::run(plont::program, kScript, {"--run-for", "30"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.state["report"], "save_memory: \"PLONT.DAT\" is not a file");
}

}  // namespace
}  // namespace cga
