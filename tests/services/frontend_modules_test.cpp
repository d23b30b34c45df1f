// SPDX-License-Identifier: GPL-2.0-or-later
// The window, the terminal and the PNG and GIF encoders are modules found
// beside the program, in ../lib/cga-programs/ from its folder, else in the
// installed folder the build was configured for: a program copied elsewhere
// with its modules finds them there, and without them says so in one line,
// naming both folders, and, on auto, goes on headless. Without the video
// recorder (a package of its own), a video recording names that package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string err;
};

// Under the sanitizers, SDL's system libraries hold memory to the end of
// the process, which would read as leaks (the window tests do the same).
Ran run_shell(const std::string& command, const std::string& folder) {
  const std::string line = "env ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" " + command;
  const int raw = std::system((line + " >/dev/null 2>" + folder + "/err.txt").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(folder + "/err.txt")};
}

// What the errors add after dlopen's words for the folder beside the program.
#ifdef CGA_INSTALLED_MODULES
const std::string kNorInstalled = std::string(" (nor in ") + CGA_INSTALLED_MODULES + ")";
#else
const std::string kNorInstalled;
#endif

TEST(FrontendModules, FoundBesideTheProgramAndAMissingOneIsOneLine) {
  // The build folder: this test runs from its tests/ folder.
  const fs::path binary = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path modules = fs::path(binary) / "lib" / "cga-programs";
  if (!fs::exists(modules / "window.so")) GTEST_SKIP() << "this build has no window front-end";
  const std::string folder = test::fresh_folder();
  fs::create_directories(folder + "/bin");
  fs::copy_file(fs::path(binary) / "bin" / "glyphex", folder + "/bin/glyphex");
  const std::string program = folder + "/bin/glyphex --run-for 0.1";

  // No module: one line, and auto goes on to the next front-end.
  Ran r = run_shell("env -u WAYLAND_DISPLAY DISPLAY=:1023 " + program + " --frontend window", folder);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "glyphex: cannot load the window front-end: " + folder +
                       "/lib/cga-programs/window.so: cannot open shared object file: No such file or directory" +
                       kNorInstalled + "\n");
  r = run_shell("env -u WAYLAND_DISPLAY DISPLAY=:1023 " + program + " </dev/null", folder);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "glyphex: cannot load the window front-end: " + folder +
                       "/lib/cga-programs/window.so: cannot open shared object file: No such file or directory" +
                       kNorInstalled + "; trying the next front-end\n");

  // A headless run needs no module until it writes a PNG or records a GIF;
  // then a missing one is one line, and the run fails (nothing is written).
  const std::string shot = folder + "/shot.png";
  r = run_shell(program + " --frontend headless --dump-text " + folder + "/screen.txt", folder);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "");
  r = run_shell(program + " --frontend headless --screenshot " + shot, folder);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyphex: cannot write " + shot + ": cannot load the PNG encoder: " + folder +
                       "/lib/cga-programs/cga-png.so: cannot open shared object file: No such file or directory" +
                       kNorInstalled + "\n");
  // A recording that cannot start is refused before the run.
  fs::remove(folder + "/screen.txt");
  r = run_shell(program + " --frontend headless --record " + folder + "/run.gif --dump-text " + folder + "/screen.txt",
                folder);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "glyphex: cannot record a GIF: " + folder +
                       "/lib/cga-programs/cga-record-gif.so: cannot open shared object file: No such file or directory" +
                       kNorInstalled + "\n");
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(folder + "/run.gif"));
#ifdef CGA_VIDEO_PACKAGE
  // Each kind of video: the package to install, in one line.
  for (const char* kind : {"mp4", "webm", "mkv"}) {
    const std::string video = folder + "/run." + kind;
    r = run_shell(program + " --frontend headless --record " + video, folder);
    EXPECT_EQ(r.status, 2) << kind;  // refused before the run
    EXPECT_EQ(r.err, std::string("glyphex: cannot record video: install the package ") + CGA_VIDEO_PACKAGE +
                         " (the video recorder is not installed)\n");
    EXPECT_FALSE(fs::exists(video));
  }
#endif
  EXPECT_FALSE(fs::exists(folder + "/screen.txt"));
  fs::create_directories(folder + "/lib/cga-programs");
  fs::copy_file(modules / "cga-png.so", folder + "/lib/cga-programs/cga-png.so");
  r = run_shell(program + " --frontend headless --screenshot " + shot, folder);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(fs::exists(shot));

  // With the module beside it, the window front-end itself answers: here
  // there is no display to open.
  fs::copy_file(modules / "window.so", folder + "/lib/cga-programs/window.so");
  r = run_shell("env -u WAYLAND_DISPLAY DISPLAY=:1023 " + program + " --frontend window", folder);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("cannot load"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  // A file there that is not a module of this build is refused, not run.
  fs::copy_file(fs::path(binary) / "bin" / "glyphex", folder + "/lib/cga-programs/window.so",
                fs::copy_options::overwrite_existing);
  r = run_shell("env -u WAYLAND_DISPLAY DISPLAY=:1023 " + program + " --frontend window", folder);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("glyphex: cannot load the window front-end: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cga
