// Recording in a real window under Xvfb: the window paces the run at the
// wall clock's speed while the recording is made beside it, and a signal
// ends the run with the recording finished and playable.
//
// Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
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

class WindowRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "ffprobe"})
      if (!test::desktop::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why;
    ASSERT_TRUE(display_.start(1280, 1024, why)) << why;
    folder_ = test::fresh_folder();
  }

  std::unique_ptr<Process> start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test::program_path("tumbrix"), "--frontend", "window", "--scale", "1",
                                     "--mute", "--out", folder_};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::desktop::start_window(argv, {"SDL_AUDIODRIVER=dummy"}, folder_);
  }

  std::string find_window() { return test::desktop::find_window("^TUMBRIX", false); }

  double duration(const std::string& path) {
    const std::string out = test::command_output("ffprobe -v error -print_format json -show_format '" + path + "'");
    if (out.empty()) return -1;
    const auto info = nlohmann::json::parse(out);
    return info.contains("format") ? std::stod(info["format"]["duration"].get<std::string>()) : -1;
  }

  size_t files() const {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder_); it != std::filesystem::directory_iterator(); ++it)
      if (it->path().extension() != ".txt") ++n;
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
    EXPECT_EQ(*status, 128 + SIGTERM);
    const double seconds = duration(path);
    EXPECT_GT(seconds, 0.5);  // of the two, less the window's start
    EXPECT_LT(seconds, 10);
    EXPECT_EQ(test::read_file(folder_ + "/stderr.txt"), "");
    std::filesystem::remove(path);
    EXPECT_EQ(files(), 0u) << "no temporary is left";
  }
}

TEST_F(WindowRecording, TheRecordingKeyStartsAndStopsARecordingBesideTheScreenshots) {
  auto window = start({});
  const std::string id = find_window();
  ASSERT_FALSE(id.empty()) << test::read_file(folder_ + "/stderr.txt");
  shell("xdotool windowfocus --sync " + id);
  const std::string first = folder_ + "/tumbrix-001.mp4";
  ASSERT_EQ(shell("xdotool key ctrl+shift+r").status, 0);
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
  ASSERT_TRUE(wait_until([&] { return test::read_file(folder_ + "/stderr.txt").find("tumbrix-002.mp4") != std::string::npos; }, kPatience));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(window->pid(), SIGTERM);
  const auto status = window->wait(20);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_GT(duration(second), 0.2);
  const std::string errors = test::read_file(folder_ + "/stderr.txt");
  EXPECT_NE(errors.find("tumbrix: Recording saved: " + first), std::string::npos) << errors;
  EXPECT_NE(errors.find("tumbrix: Recording saved: " + second), std::string::npos) << errors;
  EXPECT_EQ(files(), 2u) << "the two recordings and no temporary";
}

}  // namespace
}  // namespace cga
