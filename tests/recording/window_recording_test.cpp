// SPDX-License-Identifier: GPL-2.0-or-later
// Recording in a real window under Xvfb: the window paces the run at the
// wall clock's speed while the recording is made beside it, and a signal
// ends the run with the recording finished and playable.
//
// Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop.h"
#include "frames.h"
#include "support/run.h"

namespace cga {
namespace {

using test::desktop::Process;
using test::desktop::shell;
using test::desktop::kPatience;
using test::desktop::wait_until;

// A test calls start for a window, find_window to know it is up, then duration, video and files to
// judge what was written. All of them work in or on folder_, so a test that replaces folder_ must
// do so before start.
class WindowRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test's body from running, so the tests can
    // rely on the display and the folder.
    for (const char* tool : {"Xvfb", "xdotool", "ffprobe"})
      if (!test::desktop::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(display_.start(1280, 1024, why)) << why;
    folder_ = test::fresh_folder();
  }

  // The caller's arguments come after the fixed ones. folder_ is read at each call and serves both
  // as --out and as the folder whose stderr.txt the tests read.
  std::unique_ptr<Process> start(const std::vector<std::string>& args, std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {test::program_path("tumbrix"), "--frontend", "window", "--scale", "1",
                                     "--mute", "--out", folder_};
    argv.insert(argv.end(), args.begin(), args.end());
    environment.push_back("SDL_AUDIODRIVER=dummy");
    // No settings of the user's: the tests' own, or none.
    bool home = false;
    // rfind from position 0 can match only at the very start, so this is a prefix test: a variable
    // that merely contains the text later on does not count.
    for (const std::string& e : environment) home = home || e.rfind("XDG_CONFIG_HOME=", 0) == 0;
    if (!home) environment.push_back("XDG_CONFIG_HOME=" + folder_ + "/no-settings");
    return test::desktop::start_window(argv, environment, folder_);
  }

  std::string find_window() { return test::desktop::find_window("^TUMBRIX", false); }

  // Gives -1 when ffprobe prints nothing or reports no format, which fails the lower bounds the
  // tests set. ffprobe writes the duration as a JSON string, hence stod.
  double duration(const std::string& path) {
    const std::string out = test::command_output("ffprobe -v error -print_format json -show_format '" + path + "'");
    if (out.empty()) return -1;
    const auto info = nlohmann::json::parse(out);
    return info.contains("format") ? std::stod(info["format"]["duration"].get<std::string>()) : -1;
  }

  // The video stream's width and height, and the frame rate its H.264
  // stream declares (the timing in its sequence header): a frame is sent
  // only when the picture changes, so the packets' times tell the rate
  // only by chance.
  struct Video {
    int width = 0, height = 0;
    double rate = 0;
  };
  // Whatever cannot be read stays 0, so an unreadable recording fails the width check instead of
  // throwing here.
  Video video(const std::string& path) {
    const std::string out = test::command_output(
        "ffprobe -v error -select_streams v -print_format json -show_streams '" + path + "'");
    if (out.empty()) return {};
    const auto info = nlohmann::json::parse(out);
    if (!info.contains("streams") || info["streams"].empty()) return {};
    Video v{info["streams"][0]["width"].get<int>(), info["streams"][0]["height"].get<int>(), 0};
    // trace_headers writes the header fields to FFmpeg's log, not to its output: that takes the
    // info level and stderr joined to stdout. The stream is copied, not decoded, and the null
    // format discards it.
    const std::string trace = test::command_output("ffmpeg -v info -i '" + path +
                                                   "' -map 0:v -c copy -bsf:v trace_headers -f null - 2>&1");
    // Takes the number after the last "= " on the first line that has the name between spaces: a
    // line ending in "= 1001" gives 1001. If that line has no "= ", rfind lands on an earlier
    // line, before the name, and the result is 0. A missing name gives 0 too.
    auto field = [&](const std::string& name) -> double {
      const size_t at = trace.find(" " + name + " ");
      const size_t line_end = trace.find('\n', at);
      const size_t equals = trace.rfind("= ", line_end);
      return at == std::string::npos || equals == std::string::npos || equals < at ? 0 : std::stod(trace.substr(equals + 2));
    };
    const double ticks = field("num_units_in_tick"), scale = field("time_scale");
    // For example, 1001 ticks at a time scale of 60000 make 60000 / 2002 = 29.97 frames a second.
    // With no ticks the rate stays 0 and nothing is divided by zero.
    if (ticks > 0) v.rate = scale / (2 * ticks);  // two fields a frame
    return v;
  }

  // Leaves out .txt files because stderr.txt lies in the same folder. Subfolders are neither
  // counted nor entered.
  size_t files() const {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder_); it != std::filesystem::directory_iterator(); ++it)
      if (it->is_regular_file() && it->path().extension() != ".txt") ++n;
    return n;
  }

  test::desktop::VirtualDisplay display_;
  std::string folder_;
};

TEST_F(WindowRecording, ASignalFinishesTheRecording) {
  for (const char* name : {"game.mp4", "game.gif"}) {
    SCOPED_TRACE(name);
    const std::string path = folder_ + "/" + name;
    auto window = start({"--record", path});
    ASSERT_FALSE(find_window().empty()) << test::read_file(folder_ + "/stderr.txt");
    // About two seconds of the title, at the wall clock's pace.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(std::filesystem::exists(path)) << "not under its name before it is complete";
    kill(window->pid(), SIGTERM);
    const auto status = window->wait(20);
    ASSERT_TRUE(status.has_value());
    // 128 + 15 = 143, the status a shell reports for a process ended by SIGTERM.
    EXPECT_EQ(*status, 128 + SIGTERM);
    const double seconds = duration(path);
    EXPECT_GT(seconds, 0.5);  // of the two, less the window's start
    EXPECT_LT(seconds, 10);
    EXPECT_EQ(test::read_file(folder_ + "/stderr.txt"), "");
    // Both rounds share one folder: with the finished recording removed, anything still counted is
    // a leftover, and the next round starts empty.
    std::filesystem::remove(path);
    EXPECT_EQ(files(), 0u) << "no temporary is left";
  }
}

TEST_F(WindowRecording, TheRecordingKeyStartsAndStopsARecordingBesideTheScreenshots) {
  auto window = start({});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << test::read_file(folder_ + "/stderr.txt");
  // xdotool key without a window goes to whichever has the focus, so the focus must have arrived
  // before the first key is sent.
  shell("xdotool windowfocus --sync " + id);
  const std::string first = folder_ + "/tumbrix-001.mp4";
  ASSERT_EQ(shell("xdotool key ctrl+shift+r").status, 0);
  // The sleep must start after the recording does, or the length checked below could fall short.
  ASSERT_TRUE(wait_until([&] { return test::read_file(folder_ + "/stderr.txt").find("Recording into") != std::string::npos; }, kPatience));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(first)) << "not under its name before it is complete";
  ASSERT_EQ(shell("xdotool key ctrl+shift+r").status, 0);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(first); }, kPatience)) << test::read_file(folder_ + "/stderr.txt");
  const double seconds = duration(first);
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 10);
  // The next one takes the next name, and a signal finishes it.
  ASSERT_EQ(shell("xdotool key ctrl+shift+r").status, 0);
  const std::string second = folder_ + "/tumbrix-002.mp4";
  // Waits for the new name, since "Recording into" is already in stderr.txt from the first
  // recording and would match at once.
  ASSERT_TRUE(wait_until([&] { return test::read_file(folder_ + "/stderr.txt").find("tumbrix-002.mp4") != std::string::npos; }, kPatience));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(window->pid(), SIGTERM);
  const auto status = window->wait(20);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_GT(duration(second), 0.2);
  // Read only after the process has ended, as the second recording is finished by the signal.
  const std::string errors = test::read_file(folder_ + "/stderr.txt");
  EXPECT_NE(errors.find("tumbrix: Recording saved: " + first), std::string::npos) << errors;
  EXPECT_NE(errors.find("tumbrix: Recording saved: " + second), std::string::npos) << errors;
  EXPECT_EQ(files(), 2u) << "the two recordings and no temporary";
}

// The key's recording is the one --record would make, with --record-shape
// and --record-fps from the command line or the settings file: held against
// the same options given to --record in the same window.
TEST_F(WindowRecording, TheRecordingKeyTakesTheRecordingOptions) {
  struct Case {
    const char* how;
    std::vector<std::string> args;
    std::string settings;  // settings.toml, if any
    int height;
    double rate;  // frames a second
  };
  // The full rate is 14318181 / (912 x 262) = 59.92, and half of it 29.96. The last case mixes its
  // sources: the shape comes from the command line, the rate still from the file.
  const std::vector<Case> cases = {
      {"no options", {}, "", 240, 59.92},
      {"command line", {"--record-shape", "4:3", "--record-fps", "half"}, "", 576, 29.96},
      {"command line, shape only", {"--record-shape", "4:3"}, "", 576, 59.92},
      {"command line, rate only", {"--record-fps", "half"}, "", 240, 29.96},
      {"settings file", {}, "record-shape = \"4:3\"\nrecord-fps = \"half\"\n", 576, 29.96},
      {"command line over settings", {"--record-shape", "frame"}, "record-shape = \"4:3\"\nrecord-fps = \"half\"\n",
       240, 29.96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A new folder for each case starts the key's numbering at 001 again and leaves no earlier
    // recording to be taken for this one.
    folder_ = test::fresh_folder();
    std::vector<std::string> environment;
    if (!c.settings.empty()) {
      std::filesystem::create_directories(folder_ + "/config/cga-programs");
      // The stream is a temporary, closed at the end of this statement, so the settings are on
      // disk before the window starts.
      std::ofstream(folder_ + "/config/cga-programs/settings.toml") << c.settings;
      environment.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
    }
    const std::string asked = folder_ + "/asked.mp4";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--record", asked});
    auto window = start(args, environment);
    const std::string id = find_window();
    ASSERT_FALSE(id.empty()) << test::read_file(folder_ + "/stderr.txt");
    shell("xdotool windowfocus --sync " + id);
    ASSERT_EQ(shell("xdotool key ctrl+shift+r").status, 0);
    const std::string key = folder_ + "/tumbrix-001.mp4";
    ASSERT_TRUE(wait_until([&] { return test::read_file(folder_ + "/stderr.txt").find("Recording into") != std::string::npos; }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(shell("xdotool key ctrl+shift+r").status, 0);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(key); }, 10)) << test::read_file(folder_ + "/stderr.txt");
    // The key's recording is already complete here; the one from --record runs until this signal,
    // so neither is probed before the process has ended.
    kill(window->pid(), SIGTERM);
    ASSERT_TRUE(window->wait(20).has_value());
    // The option's recording is held to the table and the key's to the option's, so two recordings
    // that agree on a wrong shape or rate still fail.
    const Video from_key = video(key), from_option = video(asked);
    EXPECT_EQ(from_option.width, 704);
    EXPECT_EQ(from_option.height, c.height);
    EXPECT_NEAR(from_option.rate, c.rate, 0.01);
    EXPECT_EQ(from_key.width, from_option.width);
    EXPECT_EQ(from_key.height, from_option.height) << "the key's recording has the shape --record has";
    EXPECT_NEAR(from_key.rate, from_option.rate, 0.01) << "the key's recording has the rate --record has";
  }
}

}  // namespace
}  // namespace cga
