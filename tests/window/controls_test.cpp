// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keys and controls on a virtual desktop: other keyboard
// layouts (German, French) typed with xdotool; the host keys (pause, speed,
// mute, copy) read back through the screen's text on the clipboard (xclip)
// and SDL's disk audio; the window's place and full screen, with and without
// a window manager (openbox).
//
// Skipped where Xvfb, xdotool, xclip, setxkbmap or openbox is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "desktop.h"
#include "support/run.h"
#include "window_program.h"

namespace cga {
namespace {

using test::desktop::Comparison;
using test::desktop::Image;
using test::desktop::Process;
using test::desktop::shell;
using test::desktop::kPatience;
using test::desktop::wait_until;
using Clock = std::chrono::steady_clock;

std::string binary_dir() {
  const char* dir = std::getenv("CGA_BINARY_DIR");
  return dir != nullptr ? dir : ".";
}

// Under the sanitizers the program runs several times slower: as fast as it
// goes may then be below 4x. The top speeds are timed in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// How long a message of the window's overlay shows.
constexpr double kMessageSeconds = 2.0;

void pause_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

class Controls : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xclip", "setxkbmap", "import", "xwininfo"})
      if (!test::desktop::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(display_.start(1920, 1080, why)) << why;
    folder_ = test::fresh_folder();
  }
  void TearDown() override { window_manager_.reset(); }

  std::unique_ptr<Process> start(const std::vector<std::string>& args, const std::string& part,
                                 std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {binary_dir() + "/tests/wintest", "--frontend", "window"};
    argv.insert(argv.end(), args.begin(), args.end());
    environment.push_back("CGA_WINTEST_PART=" + part);
    return test::desktop::start_window(argv, std::move(environment), folder_);
  }
  std::string errors() const { return test::read_file(folder_ + "/stderr.txt"); }

  std::string find_window() { return test::desktop::find_window("^WINTEST", true); }

  void xdotool(const std::string& arguments) {
    const auto r = shell("xdotool " + arguments);
    ASSERT_EQ(r.status, 0) << "xdotool " << arguments << ": " << r.output;
  }

  // The screen's text as the window copies it (Ctrl+Shift+C, or `key`:
  // the same on the layout's own key for C).
  std::string copied(const std::string& key = "ctrl+shift+c") {
    shell("xdotool key " + key);
    pause_for(0.15);
    const std::string path = folder_ + "/clipboard.txt";
    shell("timeout 5 xclip -o -selection clipboard > " + path + " 2>/dev/null");
    return test::read_file(path);
  }

  // Esc ends WINTEST; its last screen stays until a key.
  void finish(Process& window, const std::string& id) {
    xdotool("key Escape");
    ASSERT_TRUE(wait_until([&] { return shell("xdotool getwindowname " + id).output == "WINTEST - ended"; }, kPatience));
    xdotool("key space");
    EXPECT_EQ(window.wait(kPatience), 0) << errors();
  }

  // The machine time that WINTEST's clock shows, in milliseconds, copied
  // off its screen; -1 when it cannot be read.
  long machine_ms() {
    const std::string text = copied();
    if (text.rfind("T=", 0) != 0) return -1;
    return std::strtol(text.c_str() + 2, nullptr, 10);
  }

  // Machine time against wall time over `seconds`.
  double rate(double seconds) {
    const long a = machine_ms();
    const auto wall_a = Clock::now();
    pause_for(seconds);
    const long b = machine_ms();
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - wall_a).count();
    if (a < 0 || b < 0) return -1;
    return static_cast<double>(b - a) / wall;
  }

  // Whether machine time runs at `expected` times the wall clock, within
  // `tolerance`: measured up to three times, since a loaded machine (the
  // tests run side by side) can stall the program and only ever lower it.
  bool runs_at(double expected, double tolerance, double& measured) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      measured = rate(1.5);
      if (std::abs(measured - expected) <= tolerance * expected) return true;
    }
    return false;
  }

  // The window's place on the screen; with `frame`, its window manager's
  // frame (title bar) included, from _NET_FRAME_EXTENTS.
  Geometry geometry(const std::string& id, bool frame = false) {
    const auto r = shell("xwininfo -id " + id);
    Geometry g;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
      auto value = [&](const char* label, int& to) {
        const auto at = line.find(label);
        if (at != std::string::npos) to = std::atoi(line.c_str() + at + std::strlen(label));
      };
      value("Absolute upper-left X:", g.x);
      value("Absolute upper-left Y:", g.y);
      value("Width:", g.width);
      value("Height:", g.height);
    }
    if (frame) {
      const std::string extents = shell("xprop -id " + id + " _NET_FRAME_EXTENTS").output;
      int left = 0, right = 0, top = 0, bottom = 0;
      const auto at = extents.find('=');
      if (at != std::string::npos &&
          std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) == 4)
        g = {g.x - left, g.y - top, g.width + left + right, g.height + top + bottom};
    }
    return g;
  }

  std::optional<Image> root_picture() {
    const std::string path = folder_ + "/root.png";
    if (shell("import -window root png:" + path + " 2>/dev/null").status != 0) return std::nullopt;
    return test::desktop::read_png(path);
  }
  std::optional<Image> window_picture(const std::string& id) {
    const std::string path = folder_ + "/window.png";
    if (shell("import -window " + id + " png:" + path + " 2>/dev/null").status != 0) return std::nullopt;
    return test::desktop::read_png(path);
  }
  // Whether the window's picture, at scale 1, is `frame`; the comparison
  // is left in `last`.
  bool shows_frame(const std::string& id, const Image& frame, Comparison& last) {
    const auto shot = window_picture(id);
    if (!shot || shot->width != 704) return false;
    last = test::desktop::compare_window(*shot, frame);
    return last.same();
  }

  // Skips the test where openbox is not installed; fails it, with the
  // evidence, where it does not come up.
  void start_window_manager() {
    if (!test::desktop::have_tool("openbox") || !test::desktop::have_tool("xprop")) GTEST_SKIP() << "no openbox";
    window_manager_ = std::make_unique<test::desktop::WindowManager>();
    std::string why;
    ASSERT_TRUE(window_manager_->start(folder_, why)) << why;
  }

  // The headless runner's frame of WINTEST's key screen.
  Image key_screen() {
    setenv("CGA_WINTEST_PART", "keys", 1);
    const auto run = test::run(wintest::program, "wait-text \"Keys:\"\nwait 0.2\nsnap keys\nkey ESC\n");
    unsetenv("CGA_WINTEST_PART");
    EXPECT_EQ(run.status, 0) << run.err;
    return test::desktop::read_png(run.folder + "/keys.png").value_or(Image{});
  }

  test::desktop::VirtualDisplay display_;
  std::unique_ptr<test::desktop::WindowManager> window_manager_;
  std::string folder_;
};

// What WINTEST's key screen shows for keys typed with xdotool on a layout:
// the layout's character as code page 437 with the scan code of the key's
// place on a US keyboard, in hex ("1040": scan 10, "@").
struct LayoutKey {
  const char* xdotool;
  const char* shown;  // "" for nothing
};

void type_on_layout(Controls& t, const std::string& layout, const std::vector<LayoutKey>& keys,
                    const std::string& copy_key = "ctrl+shift+c");

const std::vector<LayoutKey> kGerman = {
    {"ISO_Level3_Shift+q", "1040"},    // AltGr+Q: @
    {"ISO_Level3_Shift+less", "567C"},  // AltGr+<: | on the ISO keyboard's extra key
    {"ISO_Level3_Shift+8", "095B"},    // AltGr+8: [
    {"ISO_Level3_Shift+9", "0A5D"},    // AltGr+9: ]
    {"ISO_Level3_Shift+7", "087B"},    // AltGr+7: {
    {"ISO_Level3_Shift+ssharp", "0C5C"},  // AltGr+ß: backslash
    {"ISO_Level3_Shift+plus", "1B7E"},  // AltGr++: ~
    {"ISO_Level3_Shift+m", "32E6"},    // AltGr+M: µ
    {"ISO_Level3_Shift+e", ""},        // AltGr+E: €, which code page 437 has not
    {"adiaeresis", "2884"},            // ä, where the US ' is
    {"ssharp", "0CE1"},                // ß, where the US - is
    {"dead_circumflex e", "1288"},     // a dead key, then e: ê
    {"z", "157A"},                     // Z where the US Y is
    {"alt+q", "1000"},                 // left Alt stays Alt
    {"F1", "3B00"},                    // keys without a character as ever
    // Where the layout has AltGr it is never Alt: AltGr with a key that has
    // nothing on its level is the key alone, never Alt+F1 (0 104) nor the
    // full screen of Alt+Enter.
    {"ISO_Level3_Shift+F1", "3B00"},
    {"ISO_Level3_Shift+Return", "1C0D"},
    {"alt+F1", "6800"},                // left Alt is Alt
};

const std::vector<LayoutKey> kFrench = {
    {"a", "1061"},                             // A where the US Q is
    {"q", "1E71"},
    {"eacute", "0382"},                        // é on the 2 key
    {"ISO_Level3_Shift+agrave", "0B40"},       // AltGr+à: @
    {"ISO_Level3_Shift+parenright", "0C5D"},   // AltGr+): ]
    {"dead_circumflex e", "1288"},             // ê
    {"shift+ampersand", "0231"},               // the digits on the shifted level
    {"alt+ampersand", "7800"},                 // Alt+1 by the key's place
    // A letter is the one the layout types: the comma on the key where the
    // US M is makes no Ctrl+M nor Alt+M; M on the US ; key does.
    {"ctrl+comma", ""},
    {"alt+comma", ""},
    {"ctrl+m", "320D"},
};

// A layout that types no ASCII letters (Cyrillic): the PC has none of its
// letters, so they type nothing; Ctrl and Alt with them are by the key's
// place, and so are the host keys (the copy below is Ctrl+Shift+С, on the
// key where the US C is). Digits and punctuation are what the layout types,
// with their key's scan code.
const std::vector<LayoutKey> kRussian = {
    {"Cyrillic_shorti", ""},           // й, where the US Q is: not in code page 437
    {"Cyrillic_io", ""},               // ё, where the US ` is
    {"ctrl+Cyrillic_shorti", "1011"},  // Ctrl+Q by the key's place
    {"alt+Cyrillic_shorti", "1000"},   // Alt+Q
    {"ctrl+Cyrillic_es", "2E03"},      // Ctrl+C
    {"alt+Cyrillic_ef", "1E00"},       // Alt+A
    {"ctrl+Cyrillic_softsign", "320D"},  // Ctrl+M
    {"ctrl+Cyrillic_be", ""},          // б, where the US comma is: no letter, so no Ctrl
    {"1", "0231"},
    {"shift+2", "0322"},               // " on the 2 key
    {"period", "352E"},                // . where the US / is
    {"comma", "352C"},                 // , shifted on the same key
    {"alt+1", "7800"},                 // Alt+1 by the key's place
    {"F1", "3B00"},
};

// The host keys named by a letter follow the letter the layout types: on
// AZERTY, Ctrl+Shift+M is on the key where the US ; is, and Ctrl+Shift+,
// (where the US M is) does nothing at all. On a Cyrillic layout, which types
// no Latin letter, they are by the key's place: Ctrl+Shift+Ь where the US M
// is mutes, and Ctrl+Shift+Б (where the US comma is) does nothing. Seen by
// the overlay's message.
TEST_F(Controls, HostKeysFollowTheLayoutsLetters) {
  struct Case {
    const char* layout;
    const char* nothing;  // a key that does nothing
    const char* mute;
  };
  const Case cases[] = {
      {"fr", "ctrl+shift+comma", "ctrl+shift+m"},
      {"ru", "ctrl+shift+Cyrillic_be", "ctrl+shift+Cyrillic_softsign"},
  };
  const Image frame = key_screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ASSERT_EQ(shell(std::string("setxkbmap -rules evdev -model pc105 -layout ") + c.layout).status, 0);
    const auto window = start({"--scale", "1"}, "keys", {"SDL_AUDIODRIVER=dummy"});
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << errors();
    Comparison last;
    auto window_shows = [&] { return shows_frame(id, frame, last); };
    ASSERT_TRUE(wait_until(window_shows, kPatience, 0.2)) << last.describe();
    xdotool(std::string("key ") + c.nothing);
    // No message, and no key for the program: the frame alone, a second on.
    const auto until = Clock::now() + std::chrono::milliseconds(1200);
    while (Clock::now() < until) ASSERT_TRUE(window_shows()) << c.nothing << " did something: " << last.describe();
    xdotool(std::string("key ") + c.mute);
    EXPECT_TRUE(wait_until([&] { return !window_shows(); }, kPatience)) << c.mute << " says Muted";
    finish(*window, id);
  }
}

TEST_F(Controls, GermanLayoutTypesEveryCharacter) { type_on_layout(*this, "de", kGerman); }
TEST_F(Controls, FrenchLayoutTypesEveryCharacter) { type_on_layout(*this, "fr", kFrench); }
TEST_F(Controls, RussianLayoutTypesLettersByTheKeysPlace) {
  type_on_layout(*this, "ru", kRussian, "ctrl+shift+Cyrillic_es");
}

void type_on_layout(Controls& t, const std::string& layout, const std::vector<LayoutKey>& keys,
                    const std::string& copy_key) {
  ASSERT_EQ(shell("setxkbmap -rules evdev -model pc105 -layout " + layout).status, 0);
  ASSERT_NE(shell("xkbcomp -xkb $DISPLAY - 2>/dev/null | grep xkb_symbols").output.find("+" + layout),
            std::string::npos);
  const std::string end = t.folder_ + "/end.txt";
  const auto window = t.start({"--mute", "--dump-text", end}, "keys");
  const std::string id = t.find_window();
  ASSERT_FALSE(id.empty()) << t.errors();
  ASSERT_TRUE(wait_until([&] { return t.copied(copy_key).rfind("Keys:", 0) == 0; }, kPatience));
  std::string expected;
  for (const LayoutKey& k : keys) {
    t.xdotool("key --delay 40 " + std::string(k.xdotool));
    if (*k.shown != '\0') expected += std::string(k.shown) + " ";
  }
  t.xdotool("key Escape");
  ASSERT_TRUE(wait_until([&] { return shell("xdotool getwindowname " + id).output == "WINTEST - ended"; }, kPatience));
  // The copied text is the screen's as --dump-text writes it.
  const std::string copy = t.copied(copy_key);
  t.xdotool("key space");
  ASSERT_EQ(window->wait(10), 0) << t.errors();
  const std::string dumped = test::read_file(end);
  EXPECT_EQ(copy, dumped);
  std::istringstream text(dumped);
  std::string line, shown;
  std::getline(text, line);
  while (std::getline(text, line)) shown += line;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  EXPECT_EQ(shown, expected) << layout;
}

TEST_F(Controls, PauseStopsMachineTimeAndResumes) {
  const auto window = start({"--mute"}, "clock");
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  ASSERT_TRUE(wait_until([&] { return machine_ms() > 0; }, kPatience));
  xdotool("key Pause");
  pause_for(0.2);
  const long paused = machine_ms();
  pause_for(2.0);
  EXPECT_EQ(machine_ms(), paused) << "machine time stands still for 2 s of wall time";
  xdotool("key Pause");
  pause_for(1.0);
  const long resumed = machine_ms();
  EXPECT_GT(resumed, paused + 700);
  EXPECT_LT(resumed, paused + 1500) << "the paused time is not caught up afterwards";
  // The other key for it.
  xdotool("key ctrl+shift+p");
  pause_for(0.2);
  const long again = machine_ms();
  pause_for(1.0);
  EXPECT_EQ(machine_ms(), again);
  xdotool("key ctrl+shift+p");
  finish(*window, id);
}

TEST_F(Controls, SpeedStepsAndFastForward) {
  const auto window = start({"--mute"}, "clock");
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  ASSERT_TRUE(wait_until([&] { return machine_ms() > 0; }, kPatience));
  double measured = 0;
  EXPECT_TRUE(runs_at(1.0, 0.1, measured)) << measured;
  xdotool("key ctrl+F12");
  if (!kSlowBuild) {
    EXPECT_TRUE(runs_at(2.0, 0.1, measured)) << measured;
  } else {
    // Under the sanitizers on a loaded machine the program may not keep up
    // with twice the wall clock (1.5 was seen with two cores and four other
    // busy processes): faster than before, and not beyond the step.
    measured = rate(1.5);
    EXPECT_GT(measured, 1.2);
    EXPECT_LT(measured, 2.2);
  }
  xdotool("key ctrl+F12");
  if (!kSlowBuild) {
    EXPECT_TRUE(runs_at(4.0, 0.1, measured)) << measured;
  }
  xdotool("key ctrl+F12");
  if (!kSlowBuild) {
    EXPECT_TRUE(runs_at(8.0, 0.1, measured)) << measured;
  }
  xdotool("key ctrl+F12");  // as fast as it goes
  EXPECT_GT(rate(1.5), kSlowBuild ? 2.0 : 9.0);
  xdotool("key ctrl+F11 ctrl+F11 ctrl+F11 ctrl+F11");  // 8x, 4x, 2x, 1x
  EXPECT_TRUE(runs_at(1.0, 0.1, measured)) << measured;
  // Held, as fast as it goes; let go, the speed before.
  const long before = machine_ms();
  const auto wall = Clock::now();
  xdotool("keydown shift+F12");
  pause_for(1.0);
  xdotool("keyup F12 keyup shift");
  const long after = machine_ms();
  const double held_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall).count();
  EXPECT_GT(static_cast<double>(after - before), (kSlowBuild ? 2 : 3) * held_ms);
  EXPECT_TRUE(runs_at(1.0, 0.1, measured)) << measured;
  finish(*window, id);
}

// Raw 16-bit samples of SDL's disk audio from sample `from` to `to`: whether
// any is not silence.
bool sound_between(const std::string& raw, size_t from, size_t to) {
  const std::string bytes = test::read_file(raw);
  to = std::min(to, bytes.size() / 2);
  for (size_t i = from; i < to; ++i)
    if (bytes[2 * i] != 0 || bytes[2 * i + 1] != 0) return true;
  return false;
}
size_t samples_in(const std::string& raw) { return test::read_file(raw).size() / 2; }

TEST_F(Controls, MuteSilencesTheSpeakerAndUnmuteBringsItBack) {
  const std::string raw = folder_ + "/sound.raw";
  const auto window = start({}, "hum", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  ASSERT_TRUE(wait_until([&] { return sound_between(raw, 0, samples_in(raw)); }, kPatience)) << "the hum plays";
  xdotool("key ctrl+shift+m");
  pause_for(0.3);
  const size_t muted = samples_in(raw);
  pause_for(1.0);
  const size_t muted_end = samples_in(raw);
  EXPECT_GT(muted_end, muted + 24000);
  EXPECT_FALSE(sound_between(raw, muted, muted_end));
  xdotool("key ctrl+shift+m");
  pause_for(0.3);
  const size_t back = samples_in(raw);
  pause_for(0.7);
  EXPECT_TRUE(sound_between(raw, back, samples_in(raw)));
  // Paused, silent too.
  xdotool("key Pause");
  pause_for(0.3);
  const size_t paused = samples_in(raw);
  pause_for(0.7);
  EXPECT_FALSE(sound_between(raw, paused, samples_in(raw)));
  xdotool("key Pause");
  pause_for(0.3);
  const size_t resumed = samples_in(raw);
  pause_for(0.5);
  EXPECT_TRUE(sound_between(raw, resumed, samples_in(raw)));
  // Muted, the rest of the minute's hum is not played out after the end.
  xdotool("key ctrl+shift+m");
  finish(*window, id);
}

// Without --out, F12 saves into the user's pictures folder.
TEST_F(Controls, ScreenshotsGoToThePicturesFolderWithoutOut) {
  const std::string home = folder_ + "/home";
  std::filesystem::create_directories(home);
  const auto window = start({"--mute"}, "keys", {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  xdotool("key F12");
  const std::string saved = home + "/Pictures/wintest-001.png";
  ASSERT_TRUE(wait_until([&] { return test::desktop::read_png(saved).has_value(); }, kPatience)) << errors();
  EXPECT_NE(errors().find(saved), std::string::npos) << errors();
  finish(*window, id);
}

// The help overlay and the messages are drawn over the window's picture,
// never into the frame: a screenshot taken while they show is the frame's.
TEST_F(Controls, TheOverlayIsNeverInAScreenshot) {
  const Image frame = key_screen();
  const auto window = start({"--mute", "--scale", "1", "--out", folder_}, "keys");
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  Comparison last;
  auto window_shows = [&] { return shows_frame(id, frame, last); };
  ASSERT_TRUE(wait_until(window_shows, kPatience, 0.2)) << last.describe();
  xdotool("key ctrl+shift+h");
  EXPECT_TRUE(wait_until([&] { return !window_shows(); }, kPatience)) << "the help shows over the picture";
  xdotool("key F12");
  const std::string saved = folder_ + "/wintest-001.png";
  ASSERT_TRUE(wait_until([&] { return test::desktop::read_png(saved).has_value(); }, kPatience)) << errors();
  const Comparison shot = test::desktop::compare_window(*test::desktop::read_png(saved), frame);
  EXPECT_TRUE(shot.same()) << shot.describe();
  // Help away, the message gone after its two seconds: the frame alone again.
  xdotool("key ctrl+shift+h");
  EXPECT_TRUE(wait_until(window_shows, kPatience)) << last.describe();
  finish(*window, id);
}

// Pixels of exactly the recording mark's red in the columns `x0` to `x1`
// of the top quarter of a window's picture (no CGA colour is that red).
int mark_red(const Image& image, int x0, int x1) {
  int red = 0;
  for (int y = 0; y < image.height / 4; ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) red += image.at(x, y) == 0xE02020u;
  return red;
}

// A recording shows while it runs, long after its message has gone: a red
// mark at the window's top right, over the picture and never in it (F12's
// screenshot is the frame). The key's recording (until the key again) and
// --record's (until the program ends).
TEST_F(Controls, TheRecordingMarkShowsWhileARecordingRuns) {
  const Image frame = key_screen();
  for (const bool from_key : {true, false}) {
    SCOPED_TRACE(from_key ? "Ctrl+Shift+R" : "--record");
    folder_ = test::fresh_folder();
    std::vector<std::string> args = {"--mute", "--scale", "1", "--out", folder_};
    if (!from_key) args.insert(args.end(), {"--record", folder_ + "/run.mp4"});
    const auto window = start(args, "keys");
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << errors();
    Comparison last;
    std::optional<Image> shot;
    auto window_shows = [&] {
      shot = window_picture(id);
      if (!shot || shot->width != 704) return false;
      last = test::desktop::compare_window(*shot, frame);
      return last.same();
    };
    auto marked = [&] {
      shot = window_picture(id);
      return shot && shot->width == 704 && mark_red(*shot, 704 * 3 / 4, 704) > 20;
    };
    if (from_key) {
      ASSERT_TRUE(wait_until(window_shows, kPatience, 0.2)) << last.describe();
      EXPECT_EQ(mark_red(*shot, 0, 704), 0) << "no mark before a recording";
      xdotool("key ctrl+shift+r");
      ASSERT_TRUE(wait_until([&] { return errors().find("Recording into") != std::string::npos; }, kPatience)) << errors();
    }
    ASSERT_TRUE(wait_until(marked, kPatience, 0.2)) << "the mark shows";
    // The message's two seconds over, the mark stays, and only the mark
    // differs from the frame: the left half is the frame's.
    pause_for(kMessageSeconds + 0.5);
    ASSERT_TRUE(marked()) << "the mark stays after the message";
    EXPECT_EQ(mark_red(*shot, 0, 704 / 2), 0);
    xdotool("key F12");
    const std::string saved = folder_ + "/wintest-001.png";
    ASSERT_TRUE(wait_until([&] { return test::desktop::read_png(saved).has_value(); }, kPatience)) << errors();
    const Comparison screenshot = test::desktop::compare_window(*test::desktop::read_png(saved), frame);
    EXPECT_TRUE(screenshot.same()) << "the mark is in no screenshot: " << screenshot.describe();
    if (from_key) {
      pause_for(kMessageSeconds + 0.5);
      xdotool("key ctrl+shift+r");
      ASSERT_TRUE(wait_until([&] { return errors().find("Recording saved") != std::string::npos; }, kPatience)) << errors();
      // The saved message gone too: the frame alone again.
      EXPECT_TRUE(wait_until(window_shows, kPatience, 0.2)) << last.describe();
      finish(*window, id);
    } else {
      // The program's end ends the recording, and the mark with it.
      xdotool("key Escape");
      ASSERT_TRUE(wait_until([&] { return shell("xdotool getwindowname " + id).output == "WINTEST - ended"; }, kPatience));
      EXPECT_TRUE(wait_until([&] { return !marked() && shot && shot->width == 704; }, kPatience)) << "the mark goes at the end";
      xdotool("key space");
      EXPECT_EQ(window->wait(10), 0) << errors();
    }
  }
}

// Whether the rightmost `columns` of a window's picture, in rows `y0` to
// `y1`, are all black (the key screen's border): nothing of the overlay
// reaches the edge.
bool black_right_edge(const Image& image, int columns, int y0, int y1) {
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
    for (int x = image.width - columns; x < image.width; ++x)
      if (image.at(x, y) != 0) return false;
  return true;
}

// At --scale 0.5 the help list and F12's "Screenshot saved: PATH" fit the
// window (wrapped, or smaller), not cut at its right edge.
TEST_F(Controls, TheOverlayFitsASmallWindow) {
  const std::string out = folder_ + "/a-folder-with-a-longish-name";
  std::filesystem::create_directories(out);
  const auto window = start({"--mute", "--scale", "0.5", "--out", out}, "keys");
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  std::optional<Image> shot;
  auto picture = [&] {
    shot = window_picture(id);
    return shot && shot->width == 352 && shot->height == 288;
  };
  // Non-black pixels of the picture (the overlay's white ink, and "Keys:").
  auto lit = [&] {
    int n = 0;
    for (uint32_t p : shot->pixels) n += p != 0;
    return n;
  };
  // The key screen: "Keys:" at the top left, black everywhere else (the
  // window is black before the program has printed it).
  ASSERT_TRUE(wait_until(
      [&] { return picture() && black_right_edge(*shot, 8, 0, 288) && shot->at(4, 4) == 0 && lit() > 0; }, 20, 0.2));
  const int plain = lit();
  xdotool("key ctrl+shift+h");
  ASSERT_TRUE(wait_until([&] { return picture() && lit() > plain + 1000; }, kPatience)) << "the help shows";
  EXPECT_TRUE(black_right_edge(*shot, 8, 0, 288)) << "the help is cut at the right edge";
  xdotool("key ctrl+shift+h");
  ASSERT_TRUE(wait_until([&] { return picture() && lit() == plain; }, kPatience))
      << "the help goes: " << (shot ? std::to_string(lit()) : std::string("no picture")) << " pixels lit, " << plain
      << " before it showed";
  xdotool("key F12");
  ASSERT_TRUE(wait_until([&] { return errors().find("screenshot ") != std::string::npos; }, kPatience)) << errors();
  ASSERT_TRUE(wait_until([&] { return picture() && lit() > plain + 300; }, kPatience)) << "the message shows";
  EXPECT_TRUE(black_right_edge(*shot, 8, 0, 288)) << "the message is cut at the right edge";
  finish(*window, id);
}

// --scale beyond the desktop or below the smallest window: a window that
// fits and can be used, with one line saying what it is. 1e7 overflowed to
// a window one pixel wide.
TEST_F(Controls, ScalesOutOfBoundsGiveAWindowThatFits) {
  struct Case {
    const char* scale;
    const char* says;
    int min_height, max_height;
  };
  const Case cases[] = {
      {"1e7", "is larger than the desktop", 900, 1016},
      {"1e9", "is larger than the desktop", 900, 1016},
      {"0.01", "is below the smallest window", 144, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    folder_ = test::fresh_folder();
    const auto window = start({"--mute", "--scale", c.scale}, "keys");
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << errors();
    pause_for(0.5);
    const Geometry g = geometry(id);
    EXPECT_GE(g.height, c.min_height) << g;
    EXPECT_LE(g.height, c.max_height) << g;
    EXPECT_NEAR(static_cast<double>(g.width) / g.height, 704.0 / 576, 0.01) << g;
    EXPECT_GE(g.x, 0) << g;
    EXPECT_LE(g.x + g.width, 1920) << g;
    const std::string err = errors();
    EXPECT_NE(err.find(std::string("--scale ") ), std::string::npos) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    finish(*window, id);
  }
}

// --scale 3 does not fit a 1920 x 1080 desktop: made to fit, with one line
// saying so, the window wholly on screen, title bar included.
void scale_three(Controls& t, bool with_window_manager);
TEST_F(Controls, ALargeScaleFitsTheDesktop) { scale_three(*this, false); }
TEST_F(Controls, ALargeScaleFitsTheDesktopWithAWindowManager) {
  start_window_manager();
  if (IsSkipped() || HasFatalFailure()) return;
  scale_three(*this, true);
}

void scale_three(Controls& t, bool with_window_manager) {
  const auto window = t.start({"--mute", "--scale", "3"}, "keys");
  const std::string id = t.find_window();
  ASSERT_FALSE(id.empty()) << t.errors();
  pause_for(0.5);
  const Geometry g = t.geometry(id, with_window_manager);
  EXPECT_GE(g.x, 0) << g;
  EXPECT_GE(g.y, 0) << g;
  EXPECT_LE(g.x + g.width, 1920) << g;
  EXPECT_LE(g.y + g.height, 1080) << g;
  EXPECT_GT(g.height, 900) << "as large as fits: " << g;
  const std::string err = t.errors();
  EXPECT_NE(err.find("--scale 3"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  t.finish(*window, id);
}

// F11: the picture fills the screen at its shape, centred, black around; F11
// again: the window exactly as it was. Pictures of the screen before, during
// and after.
void full_screen(Controls& t, bool with_window_manager);
TEST_F(Controls, FullScreenWithoutAWindowManager) { full_screen(*this, false); }
TEST_F(Controls, FullScreenWithAWindowManager) {
  start_window_manager();
  if (IsSkipped() || HasFatalFailure()) return;
  full_screen(*this, true);
}

void full_screen(Controls& t, bool with_window_manager) {
  const Image frame = t.key_screen();
  const auto window = t.start({"--mute", "--scale", "1"}, "keys");
  const std::string id = t.find_window();
  ASSERT_FALSE(id.empty()) << t.errors();
  Comparison last;
  auto window_shows = [&] { return t.shows_frame(id, frame, last); };
  ASSERT_TRUE(wait_until(window_shows, kPatience, 0.2)) << last.describe();
  const Geometry before = t.geometry(id, with_window_manager);

  t.xdotool("key F11");
  auto screen_shows = [&] {
    const auto shot = t.root_picture();
    if (!shot) return false;
    last = test::desktop::compare_window(*shot, frame);
    return last.same();
  };
  EXPECT_TRUE(wait_until(screen_shows, kPatience, 0.25)) << "full screen: " << last.describe();
  EXPECT_EQ(t.geometry(id), (Geometry{0, 0, 1920, 1080}));

  t.xdotool("key F11");
  EXPECT_TRUE(wait_until([&] { return t.geometry(id, with_window_manager) == before; }, kPatience))
      << t.geometry(id, with_window_manager) << " instead of " << before;
  EXPECT_TRUE(wait_until(window_shows, kPatience, 0.2)) << "after: " << last.describe();
  t.finish(*window, id);
}

}  // namespace
}  // namespace cga
