// SPDX-License-Identifier: GPL-2.0-or-later
// The window front-end on a real (virtual) desktop: WINTEST runs in a window
// under Xvfb, xdotool types into it, ImageMagick's `import` takes pictures
// of the window while its screen is still, and those are compared, scaled,
// with the headless runner's frames of the same screens; SDL's disk audio
// driver writes what the speaker played, compared with the runner's tones.
//
// Skipped where Xvfb, xdotool or import is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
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

std::string binary_dir() {
  const char* dir = std::getenv("CGA_BINARY_DIR");
  return dir != nullptr ? dir : ".";
}

// The headless runner's frames of WINTEST's still screens, and the text it
// ends with: the reference that the window must match.
const char* const kScreensScript = R"(
wait-text "Name?"
type "Ada"
key ENTER
wait-text "Press a key"
wait 0.2
snap text
key SPACE
wait-text "MODE 1"
wait 0.2
snap graphics
key SPACE
wait-text "Keys:"
wait 0.2
snap keys
key ESC
)";

class WindowDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!test::desktop::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(display_.start(1280, 1024, why)) << why;
    folder_ = test::fresh_folder();
  }

  // WINTEST in a window; `part` is CGA_WINTEST_PART.
  std::unique_ptr<Process> start(const std::vector<std::string>& args, const std::string& part = "screens",
                                 std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {binary_dir() + "/tests/wintest", "--frontend", "window", "--out", folder_};
    argv.insert(argv.end(), args.begin(), args.end());
    environment.push_back("CGA_WINTEST_PART=" + part);
    return test::desktop::start_window(argv, std::move(environment), folder_);
  }

  std::string errors() const { return test::read_file(folder_ + "/stderr.txt"); }

  // The window's id, once it is there; empty if it never comes.
  std::string find_window() { return test::desktop::find_window("^WINTEST", true); }

  void xdotool(const std::string& arguments) {
    const auto r = shell("xdotool " + arguments);
    ASSERT_EQ(r.status, 0) << "xdotool " << arguments << ": " << r.output;
  }

  std::optional<Image> screenshot(const std::string& id) {
    const std::string path = folder_ + "/window.png";
    if (shell("import -window " + id + " png:" + path + " 2>/dev/null").status != 0) return std::nullopt;
    return test::desktop::read_png(path);
  }

  // Takes pictures of the window until one shows `frame` (of `width` pixels
  // across) or `seconds` pass; the last comparison is left in `last`.
  bool shows(const std::string& id, const Image& frame, int width, Comparison& last, double seconds = kPatience) {
    last = Comparison{};
    last.first_fault = "no picture of the window " + std::to_string(width) + " pixels wide";
    return wait_until(
        [&] {
          const auto shot = screenshot(id);
          if (!shot || shot->width != width) return false;
          last = test::desktop::compare_window(*shot, frame);
          return last.same();
        },
        seconds, 0.1);
  }

  Image reference(const std::string& name) {
    auto image = test::desktop::read_png(reference_.folder + "/" + name + ".png");
    EXPECT_TRUE(image.has_value()) << name;
    return image.value_or(Image{});
  }

  void run_reference() {
    unsetenv("CGA_WINTEST_PART");
    reference_ = test::run(wintest::program, kScreensScript);
    ASSERT_EQ(reference_.status, 0) << reference_.err;
  }

  void picture_and_keys(const std::string& render);

  test::desktop::VirtualDisplay display_;
  std::string folder_;
  test::RunResult reference_;
};

// The key codes WINTEST shows, in the runner's hex: scan code, then character.
struct TypedKey {
  const char* xdotool;  // what xdotool presses
  const char* shown;
};
constexpr TypedKey kTypedKeys[] = {
    {"F1", "3B00"},        {"shift+F1", "5400"},   {"ctrl+F1", "5E00"},    {"alt+F1", "6800"},
    {"F10", "4400"},       {"Up", "4800"},         {"Down", "5000"},       {"ctrl+Left", "7300"},
    {"Home", "4700"},      {"End", "4F00"},        {"Prior", "4900"},      {"Next", "5100"},
    {"Insert", "5200"},    {"Delete", "5300"},     {"KP_Left", "4B00"},    {"Return", "1C0D"},
    {"ctrl+Return", "1C0A"}, {"Tab", "0F09"},      {"shift+Tab", "0F00"},  {"BackSpace", "0E08"},
    {"ctrl+a", "1E01"},    {"ctrl+c", "2E03"},     {"alt+x", "2D00"},      {"alt+1", "7800"},
    {"alt+0", "8100"},
};
// Typed as text: "aA1 ".
constexpr const char* kTypedText[] = {"1E61", "1E41", "0231", "3920"};
// Pasted with Ctrl+Shift+V: "Hé£" and a line end (é and £ have no key).
constexpr const char* kPasted[] = {"2348", "0082", "009C", "1C0D"};

// The whole of WINTEST's screens part, drawn the way `render` says
// (CGA_WINDOW_RENDER: "" to let the front-end choose, "gpu", "cpu").
void WindowDesktop::picture_and_keys(const std::string& render) {
  run_reference();
  const auto window =
      start({"--scale", "1", "--mute", "--dump-text", folder_ + "/end.txt"}, "screens",
            {"CGA_WINDOW_RENDER=" + render});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << "no window; " << errors();

  // The text screen at --scale 1 (704 x 576): whole across, 2.4 down.
  xdotool("type --delay 40 Ada");
  xdotool("key Return");
  Comparison last;
  EXPECT_TRUE(shows(id, reference("text"), 704, last)) << last.describe();
  EXPECT_GT(last.blended, 0) << "2.4 times down blends the seams between rows";

  // F12: the picture as seen, at the monitor's shape (1408 x 1152, the
  // window being smaller), into the --out folder: the headless frame scaled.
  xdotool("key F12");
  const std::string saved = folder_ + "/wintest-001.png";
  ASSERT_TRUE(wait_until([&] { return test::desktop::read_png(saved).has_value(); }, kPatience)) << errors();
  const auto seen = test::desktop::read_png(saved);
  EXPECT_EQ(seen->width, 1408);
  EXPECT_EQ(seen->height, 1152);
  const Comparison f12 = test::desktop::compare_window(*seen, reference("text"));
  EXPECT_TRUE(f12.same()) << f12.describe();
  EXPECT_GT(f12.blended, 0);

  // The graphics screen in a wider window: 880 x 720 between black bars,
  // 1.25 across and exactly 3 down.
  xdotool("key space");
  // (At the screen's corner: `import` sees only what is on the screen.)
  xdotool("windowmove --sync " + id + " 0 0 windowsize --sync " + id + " 1200 720");
  EXPECT_TRUE(shows(id, reference("graphics"), 1200, last)) << last.describe();
  EXPECT_GT(last.blended, 0);

  // The keys.
  xdotool("key space");
  EXPECT_TRUE(shows(id, reference("keys"), 1200, last)) << last.describe();
  std::string keys;
  for (const TypedKey& k : kTypedKeys) keys += std::string(" ") + k.xdotool;
  xdotool("key --delay 40" + keys);
  xdotool("type --delay 40 'aA1 '");
  if (test::desktop::have_tool(binary_dir() + "/tests/x11_helper")) {
    // "Hé£" and a line end on the clipboard, held by the helper while it runs.
    Process clipboard({binary_dir() + "/tests/x11_helper", "clipboard", "H\xC3\xA9\xC2\xA3\n"}, {},
                      folder_ + "/clipboard.txt", folder_ + "/clipboard-errors.txt");
    ASSERT_TRUE(wait_until([&] { return test::read_file(folder_ + "/clipboard.txt") == "ready\n"; }, kPatience));
    xdotool("key ctrl+shift+v");
    // Esc follows the pasted keys, after they are typed.
    xdotool("key Escape");
    ASSERT_TRUE(wait_until([&] { return shell("xdotool getwindowname " + id).output == "WINTEST - ended"; }, kPatience));
  } else {
    xdotool("key Escape");
    ASSERT_TRUE(wait_until([&] { return shell("xdotool getwindowname " + id).output == "WINTEST - ended"; }, kPatience));
  }

  // Ended: the last screen stays, the title says so, until a key.
  EXPECT_TRUE(window->running());
  xdotool("key space");
  ASSERT_EQ(window->wait(kPatience), 0) << errors();

  std::string expected;
  for (const TypedKey& k : kTypedKeys) expected += std::string(k.shown) + " ";
  for (const char* k : kTypedText) expected += std::string(k) + " ";
  if (test::desktop::have_tool(binary_dir() + "/tests/x11_helper"))
    for (const char* k : kPasted) expected += std::string(k) + " ";
  std::istringstream text(test::read_file(folder_ + "/end.txt"));
  std::string line, shown;
  std::getline(text, line);
  EXPECT_EQ(line.substr(0, 5), "Keys:");
  while (std::getline(text, line)) shown += line;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  EXPECT_EQ(shown, expected);
}

TEST_F(WindowDesktop, PictureAndKeysMatchTheHeadlessRunner) { picture_and_keys(""); }

// Under Xvfb the front-end draws on the processor, as on any desktop without
// a graphics card; the renderer's way (a software OpenGL here) must agree.
TEST_F(WindowDesktop, PictureThroughSdlsRendererMatchesToo) { picture_and_keys("gpu"); }
TEST_F(WindowDesktop, PictureOnTheProcessorMatchesToo) { picture_and_keys("cpu"); }

// The tones as the runner logs them: start, hertz, length.
struct LoggedTone {
  double start, hertz, length;
};
std::vector<LoggedTone> read_tone_log(const std::string& path) {
  std::vector<LoggedTone> out;
  std::istringstream in(test::read_file(path));
  LoggedTone t{};
  while (in >> t.start >> t.hertz >> t.length) out.push_back(t);
  return out;
}

// The tones heard in raw 16-bit mono samples at `rate`: runs of sound
// between silences, each with its frequency counted from its edges.
std::vector<LoggedTone> heard_tones(const std::string& raw, int rate) {
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  std::vector<LoggedTone> out;
  const size_t kSilence = static_cast<size_t>(rate / 1000);  // 1 ms of zeros ends a tone
  size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && samples[i] == 0) ++i;
    if (i >= samples.size()) break;
    const size_t first = i;
    size_t last = i, zeros = 0;
    int sign = 0, changes = 0;
    for (; i < samples.size() && zeros < kSilence; ++i) {
      if (samples[i] == 0) {
        ++zeros;
        continue;
      }
      zeros = 0;
      last = i;
      const int s = samples[i] > 0 ? 1 : -1;
      if (sign != 0 && s != sign) ++changes;
      sign = s;
    }
    const double length = static_cast<double>(last + 1 - first) / rate;
    out.push_back({static_cast<double>(first) / rate, (changes + 1) / (2.0 * length), length});
  }
  return out;
}

TEST_F(WindowDesktop, SpeakerPlaysTheToneLogInStep) {
  const std::string raw = folder_ + "/sound.raw";
  const auto window = start({"--exit-at-end", "--scale", "0.5", "--tones", folder_ + "/tones.txt"}, "tones",
                            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
  // The program ends during its last tone; --exit-at-end closes the window
  // at once, and the tone still plays to its end.
  ASSERT_EQ(window->wait(30), 0) << errors();
  const auto logged = read_tone_log(folder_ + "/tones.txt");
  const auto heard = heard_tones(test::read_file(raw), 48000);
  ASSERT_EQ(logged.size(), 3u);
  ASSERT_EQ(heard.size(), logged.size()) << errors();
  for (size_t i = 0; i < logged.size(); ++i) {
    const LoggedTone& l = logged[i];
    const LoggedTone& h = heard[i];
    EXPECT_NEAR(h.hertz, l.hertz, 0.03 * l.hertz) << "tone " << i;
    EXPECT_NEAR(h.length, l.length, 0.03 * l.length + 0.0015) << "tone " << i;
    // In step with machine time: the same distances between the tones (a
    // tone that reaches the sound late, on a busy machine, starts late but whole).
    const double logged_offset = l.start - logged[0].start;
    EXPECT_NEAR(h.start - heard[0].start, logged_offset, 0.02 * logged_offset + 0.02) << "tone " << i;
  }
}

TEST_F(WindowDesktop, MuteOpensNoSoundAndAMissingDeviceIsOneLine) {
  {
    const std::string raw = folder_ + "/muted.raw";
    const auto window =
        start({"--exit-at-end", "--mute"}, "tones", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
    ASSERT_EQ(window->wait(30), 0) << errors();
    EXPECT_EQ(test::read_file(raw), "");
    EXPECT_EQ(errors(), "");
  }
  {
    const auto window = start({"--exit-at-end"}, "tones", {"SDL_AUDIODRIVER=no_such_driver"});
    ASSERT_EQ(window->wait(30), 0) << errors();
    const std::string err = errors();
    EXPECT_EQ(err.rfind("wintest: no sound: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// Every dump the runner writes, into the test's folder: the options that ask
// for them (the sound muted), and what is wrong with them once the run has
// ended from outside ("" if nothing): each whole, the state saying that the
// program did not end, the keys ending in `stop`.
std::vector<std::string> every_dump(const std::string& folder) {
  return {"--mute", "--dump-text", folder + "/end.txt",    "--dump-memory", folder + "/end.bin", "--dump-state",
          folder + "/end.json", "--screenshot", folder + "/end.png", "--tones",       folder + "/end.tones",
          "--wav",              folder + "/end.wav", "--record-keys", folder + "/end.keys"};
}
std::string dumps_faults(const std::string& folder) {
  std::string faults;
  const std::string rows = test::read_file(folder + "/end.txt");
  if (std::count(rows.begin(), rows.end(), '\n') != 25 || rows.find("WINTEST") == std::string::npos)
    faults += "the text dump is not the screen's 25 rows; ";
  if (test::read_file(folder + "/end.bin").size() != 16384) faults += "the memory dump is not 16384 bytes; ";
  const auto json = nlohmann::json::parse(test::read_file(folder + "/end.json"), nullptr, false);
  if (json.is_discarded() || json["ended"] != false) faults += "the state dump is not whole, or says ended; ";
  if (!test::desktop::read_png(folder + "/end.png")) faults += "the screenshot is no PNG; ";
  if (!std::filesystem::is_regular_file(folder + "/end.tones")) faults += "no tone log; ";
  if (test::read_file(folder + "/end.wav").rfind("RIFF", 0) != 0) faults += "the WAV is not one; ";
  const std::string keys = test::read_file(folder + "/end.keys");
  if (keys.find("\nstop\n") == std::string::npos) faults += "the keys do not end in stop; ";
  return faults;
}

// The window is open before the program starts (a signal then writes
// nothing, by design); its first text shows that the program runs.
bool first_text_shows(const std::function<std::optional<Image>()>& screenshot) {
  return wait_until(
      [&] {
        const auto shot = screenshot();
        return shot && std::any_of(shot->pixels.begin(), shot->pixels.end(), [](uint32_t p) { return p != 0; });
      },
      kPatience, 0.1);
}

TEST_F(WindowDesktop, SignalsEndTheRunAtOnceAndCleanly) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    folder_ = test::fresh_folder();
    const auto window = start(every_dump(folder_));
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << errors();
    ASSERT_TRUE(first_text_shows([&] { return screenshot(id); })) << errors();
    kill(window->pid(), signal_number);
    ASSERT_EQ(window->wait(kPatience), 128 + signal_number) << errors();
    EXPECT_EQ(dumps_faults(folder_), "") << errors();
  }
}

// The X server gone (a crash, a lost session): the run ends as at a close,
// status 5, every output written.
TEST_F(WindowDesktop, TheXServerKilledEndsTheRunAsACloseWithEveryDump) {
  const auto window = start(every_dump(folder_));
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  ASSERT_TRUE(first_text_shows([&] { return screenshot(id); })) << errors();
  display_.kill_server();
  ASSERT_EQ(window->wait(kPatience), 5) << errors();  // kExitClosed
  EXPECT_EQ(dumps_faults(folder_), "") << errors();
}

// Key scripts in the window: one that types, and the window shows it; a
// wait-text met going on; --run-for and `stop` ending with status 3 and
// every dump written; a wait-text never met ending with status 4 and its
// line, at --run-for and at the program's own end.
TEST_F(WindowDesktop, KeyScriptsRunForAndWaitTextEndTheRun) {
  const std::string typed_script = "wait-text \"Keys:\"\ntype \"ab\"\n";
  // The headless runner's frame of the key screen with "ab" typed.
  setenv("CGA_WINTEST_PART", "keys", 1);
  const auto typed = test::run(wintest::program, typed_script + "wait 0.5\nsnap typed\nkey ESC\n");
  unsetenv("CGA_WINTEST_PART");
  ASSERT_EQ(typed.status, 0) << typed.err;
  const auto typed_frame = test::desktop::read_png(typed.folder + "/typed.png");
  ASSERT_TRUE(typed_frame.has_value());

  constexpr double kFrame = 912.0 * 262 / 14318181;  // seconds: one frame of the adapter
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> options;
    bool escape_when_typed;  // Esc from the desktop once the window shows "ab" typed
    int status;
    bool says_wait_text;  // the one line of a wait-text not met
    bool ended;           // the state dump's: the program ended itself
    const char* text;     // on the text dump's second row
    double from, to;      // the machine time the state dump holds (to 0: any)
  };
  const std::string not_met = "wait-text \"NEVER SHOWN\"\n";
  const std::string goes_on =
      "wait-text \"Keys:\"\ntype \"a\"\nwait-text \"1E61\"\ntype \"b\"\nwait-text \"3062\"\nkey ESC\n";
  const std::vector<std::string> none;
  const Case cases[] = {
      {"a script types, the window shows it", typed_script, none, true, 0, false, true, "1E61 3062", 0, 0},
      {"a wait-text met goes on", goes_on, none, false, 0, false, true, "1E61 3062", 0, 0},
      {"--run-for ends with 3", typed_script, {"--run-for", "2"}, false, 3, false, false, "1E61 3062", 2.0,
       2.0 + 2 * kFrame},
      {"stop ends with 3", typed_script + "wait 0.5\nstop\n", none, false, 3, false, false, "1E61 3062", 0.5, 3.0},
      {"a wait-text never met at --run-for ends with 4", not_met, {"--run-for", "1.5"}, false, 4, true, false, "",
       1.5, 1.5 + 2 * kFrame},
      {"a wait-text never met at the program's end ends with 4", "wait-text \"Keys:\"\nkey ESC\n" + not_met, none,
       false, 4, true, true, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_ = test::fresh_folder();
    const std::string keys = folder_ + "/script.keys";
    std::ofstream(keys) << c.script;
    const std::string text = folder_ + "/end.txt", memory = folder_ + "/end.bin", state = folder_ + "/end.json",
                      picture = folder_ + "/end.png";
    std::vector<std::string> args = {"--mute", "--exit-at-end", "--scale", "1", "--keys", keys, "--dump-text", text,
                                     "--dump-memory", memory, "--dump-state", state, "--screenshot", picture};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto window = start(args, "keys");
    if (c.escape_when_typed) {
      const std::string id = find_window();
      ASSERT_FALSE(id.empty()) << errors();
      Comparison last;
      EXPECT_TRUE(shows(id, *typed_frame, 704, last)) << last.describe();
      xdotool("key Escape");
    }
    const auto status = window->wait(kPatience);
    ASSERT_TRUE(status.has_value()) << "the run did not end; " << errors();
    EXPECT_EQ(*status, c.status) << errors();
    const std::string err = errors();
    const std::string line = "wintest: the key script's wait-text was not met before the end\n";
    EXPECT_EQ(err.find(line) != std::string::npos, c.says_wait_text) << err;
    if (c.says_wait_text) {
      EXPECT_EQ(err.find(line), err.rfind(line)) << "said once: " << err;
    }
    // Every dump whole, of the screen at the end.
    const std::string rows = test::read_file(text);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 25) << rows;
    EXPECT_EQ(rows.rfind("Keys:", 0), 0u) << rows;
    const std::string second = rows.substr(std::min(rows.size(), rows.find('\n') + 1), 9);
    EXPECT_EQ(second, c.text + std::string(9 - std::strlen(c.text), ' ')) << rows;
    EXPECT_EQ(test::read_file(memory).size(), 16384u);
    EXPECT_TRUE(test::desktop::read_png(picture).has_value()) << "the screenshot is a PNG";
    const auto json = nlohmann::json::parse(test::read_file(state), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "the state dump is whole";
    EXPECT_EQ(json["ended"], c.ended);
    if (c.to > 0) {
      EXPECT_GE(json["machine_time"].get<double>(), c.from);
      EXPECT_LE(json["machine_time"].get<double>(), c.to);
    }
  }
}

TEST_F(WindowDesktop, ClosingTheWindowEndsTheRun) {
  const std::string helper = binary_dir() + "/tests/x11_helper";
  if (!test::desktop::have_tool(helper)) GTEST_SKIP() << "no x11_helper (libx11 was not found)";
  const auto window = start({"--mute"});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  ASSERT_EQ(shell(helper + " close " + id).status, 0);
  EXPECT_EQ(window->wait(kPatience), 5) << errors();  // kExitClosed
}

TEST_F(WindowDesktop, OutputThatCanNeverBeWrittenIsRefusedBeforeTheWindowOpens) {
  for (const std::string option : {"--record", "--screenshot", "--dump-state"}) {
    SCOPED_TRACE(option);
    const std::string path = folder_ + "/missing/out" + (option == "--record" ? ".mp4" : "");
    const auto window = start({"--mute", option, path});
    ASSERT_EQ(window->wait(20), 2) << errors();  // kExitUsage, the program never run
    EXPECT_EQ(errors(), "wintest: cannot write " + path + ": No such file or directory\n");
  }
  EXPECT_EQ(shell("xdotool search --name WINTEST").output, "") << "no window was opened";
}

TEST_F(WindowDesktop, AKilledXConnectionEndsTheRunAsACloseWithItsDumps) {
  if (!test::desktop::have_tool("xdotool")) GTEST_SKIP() << "no xdotool";
  const auto window = start(every_dump(folder_));
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << errors();
  ASSERT_TRUE(first_text_shows([&] { return screenshot(id); })) << errors();
  // What xkill does: the server ends the client's connection.
  ASSERT_EQ(shell("xdotool windowkill " + id).status, 0);
  EXPECT_EQ(window->wait(kPatience), 5) << errors();  // kExitClosed
  EXPECT_EQ(dumps_faults(folder_), "") << errors();
}

}  // namespace
}  // namespace cga
