// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file (CLI11's config files) and the screenshot's shapes: what
// the runner reads and writes for the window, tested without one.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "desktop.h"
#include "runner/dumps.h"
#include "runner/options.h"
#include "support/run.h"
#include "window_program.h"

namespace cga {
namespace {

// XDG_CONFIG_HOME set for the test's length, and restored.
class ConfigHome {
 public:
  // The old value is copied into a string before setenv, because the pointer from getenv may no
  // longer hold it once the variable changes.
  explicit ConfigHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() {
    // An empty old_ stands for a variable that was unset. One that was set but empty also ends up
    // unset here.
    if (old_.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// Creates the folders above the file first, since ofstream does not make them, and replaces what
// an earlier call wrote. The unnamed stream closes at the end of the statement, so the text is on
// disk before a parse that follows.
void write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// argv only borrows the characters of args, which therefore has to outlive the call. The program
// name takes slot 0, so the options start at 1 as they would from main.
Options parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tumbrix"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_options("TUMBRIX", static_cast<int>(argv.size()), argv.data());
}

// Gives -1 when the options are accepted, so that a successful parse cannot be taken for an exit
// with status 0, as --help makes. The message is written only on an exit; otherwise the caller's
// string keeps its old text.
int exit_status(const std::vector<std::string>& args, std::string* message = nullptr) {
  try {
    parse(args);
    return -1;
  } catch (const OptionsExit& e) {
    if (message != nullptr) *message = e.message;
    return e.status;
  }
}

TEST(Settings, TheDefaultFileSetsOptionsAndTheCommandLineWins) {
  const std::string home = test::fresh_folder();
  ConfigHome config(home);
  const std::string file = home + "/cga-programs/settings.toml";
  EXPECT_EQ(default_settings_path(), file);
  // No file: every default.
  EXPECT_EQ(parse({}).speed, 1.0);
  write(file, "# the window as I like it\nspeed = 2\nmute = true\nscale = 1.5\nscreenshot-shape = \"4:3\"\n");
  const Options from_file = parse({});
  EXPECT_EQ(from_file.speed, 2.0);
  EXPECT_TRUE(from_file.mute);
  EXPECT_EQ(from_file.scale, 1.5);
  EXPECT_TRUE(from_file.screenshot_4x3);
  // Speed and shape are given in both places and mute only in the file, so this shows the two
  // merging option by option rather than one replacing the other.
  const Options both = parse({"--speed", "4", "--screenshot-shape", "frame"});
  EXPECT_EQ(both.speed, 4.0);
  EXPECT_FALSE(both.screenshot_4x3);
  EXPECT_TRUE(both.mute);
  std::string help;
  EXPECT_EQ(exit_status({"--help"}, &help), 0);
  EXPECT_NE(help.find(file), std::string::npos) << help;
  EXPECT_NE(help.find("Ctrl+Shift+C"), std::string::npos) << "the host keys are listed";
}

TEST(Settings, WithoutXdgConfigHomeTheFileIsInTheHomesConfigFolder) {
  const std::string home = test::fresh_folder();
  const char* old_home = std::getenv("HOME");
  const std::string kept_home = old_home != nullptr ? old_home : "";
  ConfigHome config(home);  // restores XDG_CONFIG_HOME afterwards
  // Has to come after the guard is built: the guard has saved the caller's value by now and puts
  // it back at the end of the test, whatever happens to the variable here.
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.c_str(), 1);
  write(home + "/.config/cga-programs/settings.toml", "speed = 5\n");
  const std::string path = default_settings_path();
  const double speed = parse({}).speed;
  // Path and speed are already held in locals, so HOME can go back before the checks.
  if (old_home != nullptr) setenv("HOME", kept_home.c_str(), 1);
  else unsetenv("HOME");
  EXPECT_EQ(path, home + "/.config/cga-programs/settings.toml");
  EXPECT_EQ(speed, 5.0);
}

TEST(Settings, AnExplicitFileMustExistAndHoldOnlyOptions) {
  const std::string home = test::fresh_folder();
  ConfigHome config(home);
  const std::string file = home + "/mine.ini";
  std::string message;
  // The file has not been written yet, so naming it must end with status 2 and a message that says
  // which file.
  EXPECT_EQ(exit_status({"--config", file}, &message), 2);
  EXPECT_NE(message.find(file), std::string::npos) << message;
  write(file, "speed = 3\n");
  EXPECT_EQ(parse({"--config", file}).speed, 3.0);
  const struct {
    const char* text;
    const char* why;
  } bad[] = {{"sped = 3\n", "a setting no option has"}, {"speed = fast\n", "a bad value"},
             {"speed = 0\n", "a value out of range"}};
  for (const auto& b : bad) {
    write(file, b.text);
    EXPECT_EQ(exit_status({"--config", file}, &message), 2) << b.why;
    // Exactly one newline: the error is a single, finished line.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
}

// The pHYs chunk of a PNG: pixels a unit across and down.
std::pair<uint32_t, uint32_t> pixel_aspect(const std::string& path) {
  // The eight bytes after the chunk's four-letter name are two big-endian numbers, across then
  // down: 00 00 00 0C reads as 12. A file without the chunk, or cut short inside it, gives {0, 0},
  // which matches neither expected aspect.
  const std::string bytes = test::read_file(path);
  const size_t at = bytes.find("pHYs");
  if (at == std::string::npos || at + 12 > bytes.size()) return {0, 0};
  auto word = [&](size_t i) {
    uint32_t v = 0;
    // Without the cast to uint8_t, a byte of 0x80 or more could be sign-extended where char is
    // signed and overwrite the higher bytes already gathered.
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
    return v;
  };
  return {word(at + 4), word(at + 8)};
}

TEST(Screenshots, TheFrameByDefaultAndTheMonitorsShapeWhenAsked) {
  const char* script = "";
  unsetenv("CGA_WINTEST_PART");
  const std::string folder = test::fresh_folder();
  const auto frame = test::run(wintest::program, script, {"--run-for", "1", "--screenshot", folder + "/frame.png"});
  const auto seen =
      test::run(wintest::program, script, {"--run-for", "1", "--screenshot", folder + "/seen.png", "--screenshot-shape", "4:3"});
  ASSERT_EQ(frame.status, 3) << frame.err;
  const auto small = test::desktop::read_png(folder + "/frame.png");
  const auto large = test::desktop::read_png(folder + "/seen.png");
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->width, 704);
  EXPECT_EQ(small->height, 240);
  // A frame pixel is 2.4 times as tall as wide: 12 to 5.
  EXPECT_EQ(pixel_aspect(folder + "/frame.png"), std::make_pair(12u, 5u));
  // Twice 704 across, and 240 rows times 2 times 2.4 down, which is 1152. The stretching is now in
  // the picture itself, so its pixels are square.
  EXPECT_EQ(large->width, 1408);
  EXPECT_EQ(large->height, 1152);
  EXPECT_EQ(pixel_aspect(folder + "/seen.png"), std::make_pair(1u, 1u));
  // 4:3 within 1%, measured on the picture: the 640 x 200 active area (the
  // screen's blue, inside its red border) is the box of the pixels that are
  // not the border's colour.
  const uint32_t border = large->at(0, 0);
  // The box starts inside out, so the first pixel that differs sets all four sides. If none
  // differs, right stays -1 and the assertions below stop the test before the division.
  int left = large->width, right = -1, top = large->height, bottom = -1;
  for (int y = 0; y < large->height; ++y) {
    for (int x = 0; x < large->width; ++x) {
      if (large->at(x, y) == border) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(right, left);
  ASSERT_GT(bottom, top);
  // Both edges belong to the box, hence the + 1. Doubled across and 4.8 times down, 640 x 200
  // becomes about 1280 x 960, which is 4:3.
  const double active = static_cast<double>(right - left + 1) / (bottom - top + 1);
  EXPECT_NEAR(active, 4.0 / 3.0, 4.0 / 3.0 * 0.01) << (right - left + 1) << " x " << (bottom - top + 1);
  // Sharp: every pixel its frame pixel's colour or a seam's blend.
  const auto same = test::desktop::compare_window(*large, *small);
  EXPECT_TRUE(same.same()) << same.describe();
  // libpng reads the file back whole (the added chunk's CRC is right).
  png_image image{};
  // libpng refuses the structure unless the version is set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder + "/seen.png").c_str())) << image.message;
  // No finishing read follows, so what the first step allocated has to be released by hand.
  png_image_free(&image);
}

}  // namespace
}  // namespace cga
