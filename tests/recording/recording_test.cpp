// SPDX-License-Identifier: GPL-2.0-or-later
// GIF recordings decoded back with giflib and held against the frames of
// the same headless run; what a recording does with bad names, unwritable
// places and a run that is stopped or killed.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "display/display.h"
#include "display/shape.h"
#include "frames.h"
#include "support/run.h"
#include "tumbrix/tumbrix.h"

namespace cga {
namespace {

using test::kGame;
using test::kGameSeconds;

struct GifFrame {
  uint64_t start_cs = 0;  // the sum of the delays before it
  int delay_cs = 0;
  int left = 0, top = 0, width = 0, height = 0;
  uint64_t hash = 0;      // of the whole picture shown, as RGB
};

struct Gif {
  int width = 0, height = 0;
  std::vector<uint32_t> palette;
  std::vector<GifFrame> frames;
  std::vector<std::vector<uint32_t>> pictures;  // kept only when asked
};

Gif decode_gif(const std::string& path, bool keep_pictures = false) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  Gif gif;
  if (file == nullptr) {
    ADD_FAILURE() << path << ": " << GifErrorString(error);
    return gif;
  }
  if (DGifSlurp(file) != GIF_OK) {
    ADD_FAILURE() << path << ": " << GifErrorString(file->Error);
    DGifCloseFile(file, &error);
    return gif;
  }
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  for (int i = 0; file->SColorMap && i < file->SColorMap->ColorCount; ++i) {
    const GifColorType c = file->SColorMap->Colors[i];
    gif.palette.push_back(static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue);
  }
  std::vector<uint32_t> canvas(static_cast<size_t>(gif.width) * gif.height, 0);
  uint64_t start = 0;
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    GraphicsControlBlock control{};
    EXPECT_EQ(DGifSavedExtensionToGCB(file, i, &control), GIF_OK);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "one global palette";
    GifFrame frame;
    frame.start_cs = start;
    frame.delay_cs = control.DelayTime;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        canvas[static_cast<size_t>(frame.top + y) * gif.width + frame.left + x] =
            gif.palette.at(image.RasterBits[static_cast<size_t>(y) * frame.width + x]);
    frame.hash = test::picture_hash(canvas.data(), canvas.size());
    if (keep_pictures) gif.pictures.push_back(canvas);
    gif.frames.push_back(frame);
    start += static_cast<uint64_t>(control.DelayTime);
  }
  DGifCloseFile(file, &error);
  return gif;
}

void record(const std::vector<std::string>& more) {
  std::vector<std::string> args = {"--run-for", std::to_string(kGameSeconds)};
  args.insert(args.end(), more.begin(), more.end());
  const auto r = test::run(tumbrix::program, kGame, args);
  EXPECT_EQ(r.status, 3) << r.err;
}

TEST(GifRecording, EveryFrameAndDelayIsTheHeadlessRunsAtThatTime) {
  const auto folder = test::fresh_folder();
  const std::string path = folder + "/game.gif";
  const auto r = test::run(tumbrix::program, kGame,
                           {"--run-for", std::to_string(kGameSeconds), "--record", path, "--record-shape", "frame"});
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "");
  const test::HeadlessFrames headless = test::headless_frames(tumbrix::program, kGame, kGameSeconds);
  const Gif gif = decode_gif(path);
  ASSERT_GT(gif.frames.size(), 50u);
  EXPECT_EQ(gif.width, Frame::kWidth);
  EXPECT_EQ(gif.height, Frame::kHeight);
  EXPECT_EQ(gif.palette, std::vector<uint32_t>(kPalette.begin(), kPalette.end()));

  // A picture starts on the machine's time rounded to GIF's hundredths, or up
  // to 10 ms early where it took the place of one that would have lasted
  // under 20 ms; and what it shows is the headless frame of then.
  size_t smaller = 0;
  for (size_t k = 0; k < gif.frames.size(); ++k) {
    const GifFrame& f = gif.frames[k];
    EXPECT_GE(f.delay_cs, 2) << "frame " << k;
    const double start_us = static_cast<double>(f.start_cs) * 10000.0;
    bool found = false;
    for (uint64_t n = 0; n < headless.hashes.size() && !found; ++n) {
      const auto t = static_cast<double>(test::frame_start_us(n));
      if (t >= start_us - 5000 && t < start_us + 15000 && headless.hashes[n] == f.hash) found = true;
    }
    EXPECT_TRUE(found) << "frame " << k << " at " << f.start_cs << " cs shows no headless frame of then";
    if (k > 0 && f.width * f.height < gif.width * gif.height / 2) ++smaller;
  }
  EXPECT_GT(smaller, gif.frames.size() * 9 / 10) << "only the changed rectangle is stored";

  // Every picture the run showed for 3 frames or more is in the GIF, at its time.
  for (size_t n = 0; n + 2 < headless.hashes.size();) {
    size_t m = n;
    while (m < headless.hashes.size() && headless.hashes[m] == headless.hashes[n]) ++m;
    if (m - n >= 3) {
      const auto start_cs = static_cast<double>(test::frame_start_us(n)) / 10000.0;
      bool found = false;
      for (const GifFrame& f : gif.frames)
        if (f.hash == headless.hashes[n] && std::abs(static_cast<double>(f.start_cs) - start_cs) <= 1.5) found = true;
      EXPECT_TRUE(found) << "the picture of frames " << n << " to " << m - 1 << " is missing";
    }
    n = m;
  }

  // The delays add up to the machine time, to within GIF's step.
  const GifFrame& last = gif.frames.back();
  EXPECT_NEAR(static_cast<double>(last.start_cs + static_cast<uint64_t>(last.delay_cs)) * 10000.0,
              static_cast<double>(headless.end_us), 10000.0);
}

TEST(GifRecording, TheSameRunGivesTheSameFile) {
  const std::string x = test::fresh_folder() + "/x.gif", y = test::fresh_folder() + "/y.gif";
  record({"--record", x});
  record({"--record", y});
  const std::string bytes = test::read_file(x);
  EXPECT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes, test::read_file(y));
}

TEST(GifRecording, BlinkingIsShown) {
  // A cursor blinks at the title's prompt: its two phases alternate every 8
  // frames (133 ms), so the GIF changes at least that often while it waits.
  const std::string path = test::fresh_folder() + "/title.gif";
  const auto r = test::run(tumbrix::program, "wait 20\n", {"--run-for", "5", "--record", path});
  ASSERT_EQ(r.status, 3) << r.err;
  const Gif gif = decode_gif(path);
  const test::HeadlessFrames headless = test::headless_frames(tumbrix::program, "wait 20\n", 5);
  // Every picture that lasts two frames or more has its GIF frame.
  size_t lasting = 0;
  for (size_t n = 0; n < headless.hashes.size();) {
    size_t m = n;
    while (m < headless.hashes.size() && headless.hashes[m] == headless.hashes[n]) ++m;
    lasting += m - n >= 2;
    n = m;
  }
  EXPECT_GT(lasting, 30u);
  EXPECT_GE(gif.frames.size(), lasting);
}

TEST(GifRecording, FourByThreeIsTheSharpScaledFrameInSixteenColours) {
  const std::string path = test::fresh_folder() + "/shape.gif";
  const auto r = test::run(tumbrix::program, "wait 20\n", {"--run-for", "2", "--record", path, "--record-shape", "4:3"});
  ASSERT_EQ(r.status, 3) << r.err;
  const Gif gif = decode_gif(path, true);
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(gif.width, kShapeWidth);
  EXPECT_EQ(gif.height, kShapeHeight);
  // The last picture is the run's last frame scaled: each pixel the colour
  // of the frame pixel its area lies in, or on a seam the nearer of the
  // ones it straddles, judged from the areas, not by a scaler.
  const test::HeadlessFrames headless = test::headless_frames(tumbrix::program, "wait 20\n", 2);
  const test::ScaledComparison c =
      test::compare_unblended(gif.pictures.back().data(), gif.width, gif.height, headless.last);
  EXPECT_TRUE(c.same()) << c.wrong_inside << " wrong inside, " << c.wrong_seams << " wrong on seams, " << c.not_nearer
                        << " not the nearer; first: " << c.first_fault;
  EXPECT_GT(c.seams, 0);
  for (uint32_t p : gif.pictures.back())
    ASSERT_NE(std::find(kPalette.begin(), kPalette.end(), p), kPalette.end()) << std::hex << p;
}

TEST(Recording, BadNamesAndUnwritablePlaces) {
  // A kind the recorder cannot make: a bad option, before the program starts.
  auto r = test::run(tumbrix::program, "", {"--record", test::fresh_folder() + "/game.avi"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.memory.empty());
  EXPECT_NE(r.err.find("must end in .gif, .mp4, .mkv or .webm"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  // A folder that is not there, a folder where the file would be: refused
  // before the program starts, one line and status 2, as a bad option.
  const std::string folder = test::fresh_folder();
  std::filesystem::create_directory(folder + "/taken.gif");
  for (const std::string& path : {folder + "/missing/game.gif", folder + "/taken.gif", folder + "/missing/game.mp4"}) {
    SCOPED_TRACE(path);
    r = test::run(tumbrix::program, "wait 20\n", {"--run-for", "3", "--record", path});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.memory.empty()) << "nothing ran";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + path), std::string::npos) << r.err;
  }
  // A disk that is full: the run itself goes on to its end, the failure is
  // one line and the status 1, and nothing is left under the name. A device
  // is written in place: /dev/full fails every write.
  std::filesystem::create_symlink("/dev/full", folder + "/full.gif");
  std::filesystem::create_symlink("/dev/full", folder + "/full.mkv");
  const auto title = test::run(tumbrix::program, "wait 20\n", {"--run-for", "3"});
  for (const std::string& path : {folder + "/full.gif", folder + "/full.mkv"}) {
    SCOPED_TRACE(path);
    r = test::run(tumbrix::program, "wait 20\n", {"--run-for", "3", "--record", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.rows, title.rows) << "the run went on as without a recording";
    EXPECT_NEAR(r.state["machine_time"].get<double>(), 3.0, 0.05);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + path), std::string::npos) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken.gif"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
  // No temporaries are left beside the names.
  size_t left = 0;
  for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator(); ++it) ++left;
  EXPECT_EQ(left, 3u) << "taken.gif, full.gif and full.mkv, and no temporaries";
}

// A recording in a separate process, stopped by `signal_number` once its
// temporary is being written.
struct Stopped {
  int status = -1;
  std::string folder;
};
Stopped record_and_stop(const std::string& name, int signal_number) {
  Stopped out;
  out.folder = test::fresh_folder();
  const std::string path = out.folder + "/" + name;
  const std::string binary = test::program_path("tumbrix");
  // The run marks a moment well into it with a snapshot, in a folder of its
  // own: the signal comes once the program is running and recorded, however
  // long a loaded machine takes to start it (the temporary is made before
  // the program starts).
  const std::string marks = test::fresh_folder(), keys = marks + "/keys.txt", mark = marks + "/mark.png";
  std::ofstream(keys) << "wait 0.5\nsnap mark\n";
  const pid_t child = fork();
  if (child == 0) {
    // An hour of machine time: still running when the signal comes.
    execl(binary.c_str(), binary.c_str(), "--frontend", "headless", "--run-for", "3600", "--keys", keys.c_str(),
          "--out", marks.c_str(), "--record", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(mark)) << "the run never reached its snapshot";
  kill(child, signal_number);
  int status = 0;
  waitpid(child, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

TEST(Recording, AKillLeavesNoFileAndAStopLeavesAPlayableOne) {
  Stopped killed = record_and_stop("game.gif", SIGKILL);
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(killed.folder + "/game.gif"));
  for (int signal_number : {SIGINT, SIGTERM}) {
    Stopped stopped = record_and_stop("game.gif", signal_number);
    EXPECT_EQ(stopped.status, 128 + signal_number);
    const Gif gif = decode_gif(stopped.folder + "/game.gif");
    EXPECT_FALSE(gif.frames.empty());
    size_t files = 0;
    for (auto it = std::filesystem::directory_iterator(stopped.folder); it != std::filesystem::directory_iterator(); ++it)
      ++files;
    EXPECT_EQ(files, 1u) << "no temporary is left";
  }
}

// A run of the test's stop program (STOPTEST: its first text and tone,
// then a still screen at about ten times the wall clock's pace), recorded to
// `name`, stopped by `signal_number` once its key script has taken a
// snapshot at 1.5 s of machine time; the recording must then be whole and
// last to the stop, which the run's state dump gives.
struct StoppedRecording {
  std::string folder, path;
  int status = -1;
  double machine_seconds = -1;
  std::string err;
};
StoppedRecording stop_recording(const std::string& name, int signal_number) {
  StoppedRecording out;
  out.folder = test::fresh_folder();
  out.path = out.folder + "/" + name;
  const std::string binary =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "stoptest").string();
  // The snapshot's PNG is the last of its four files.
  const std::string started = out.folder + "/mark.png", state = out.folder + "/state.json";
  const std::string err = out.folder + "/err.txt", keys = out.folder + "/keys.txt";
  std::ofstream(keys) << "wait 1.5\nsnap mark\n";
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    execl(binary.c_str(), binary.c_str(), "--frontend", "headless", "--run-for", "100000", "--keys", keys.c_str(),
          "--out", out.folder.c_str(), "--record", out.path.c_str(), "--dump-state", state.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waited for as long as it takes: a loaded machine may take many seconds
  // to start a program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(started)) << "the run never reached 1.5 s";
  kill(child, signal_number);
  int status = 0;
  waitpid(child, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  out.err = test::read_file(err);
  const std::string dumped = test::read_file(state);
  const size_t at = dumped.find("\"machine_time\":");
  if (at != std::string::npos) out.machine_seconds = std::stod(dumped.substr(at + 15));
  return out;
}

TEST(Recording, EveryKindStoppedBySigtermOrSighupIsWholeToTheStop) {
  constexpr double kFrameSeconds = 912.0 * 262.0 / 14.318181e6;
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    for (const char* name : {"run.gif", "run.mp4", "run.webm", "run.mkv"}) {
      SCOPED_TRACE(std::string(sigabbrev_np(signal_number)) + ", " + name);
      const StoppedRecording r = stop_recording(name, signal_number);
      EXPECT_EQ(r.status, 128 + signal_number);
      EXPECT_EQ(r.err, "");
      ASSERT_GE(r.machine_seconds, 1.5) << "the state dump gives the time of the stop";
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(r.folder)) left.push_back(e.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"err.txt", "keys.txt", "mark.bin", "mark.json", "mark.png", "mark.txt",
                                                name, "state.json"}))
          << "no temporary is left";
      if (std::string(name).ends_with(".gif")) {
        const Gif gif = decode_gif(r.path);
        ASSERT_FALSE(gif.frames.empty());
        const GifFrame& last = gif.frames.back();
        EXPECT_NEAR(static_cast<double>(last.start_cs + static_cast<uint64_t>(last.delay_cs)) / 100, r.machine_seconds,
                    0.02);
        continue;
      }
      // Decoded whole by FFmpeg without a complaint, and as long as the run.
      EXPECT_EQ(test::command_output("ffmpeg -v error -i '" + r.path + "' -f null - 2>&1; echo $?"), "0\n");
      const std::string seconds =
          test::command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + r.path + "'");
      EXPECT_NEAR(std::atof(seconds.c_str()), r.machine_seconds, 2 * kFrameSeconds) << seconds;
      const std::string frames = test::command_output("ffprobe -v error -count_frames -select_streams v "
                                                      "-show_entries stream=nb_read_frames -of csv=p=0 '" + r.path + "'");
      EXPECT_GE(std::atoi(frames.c_str()), static_cast<int>(r.machine_seconds)) << "a frame a second at least";
    }
  }
}

}  // namespace
}  // namespace cga
