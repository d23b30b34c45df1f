// SPDX-License-Identifier: GPL-2.0-or-later
// Video recordings probed and decoded by FFmpeg's own tools and held against
// the same headless run: frame rate, shape, length, the sound's onsets
// against the tone log, and the lossless kind frame by frame.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "display/display.h"
#include "frames.h"
#include "recording/encoder_modules.h"
#include "support/run.h"
#include "tumbrix/tumbrix.h"

namespace cga {
namespace {

using test::kGame;
using test::kGameSeconds;
// The adapter's frame, 912 x 262 clocks of 14.318181 MHz, as a figure of
// its own: the recordings are held to the hardware, not to the clock's code.
constexpr double kFrameSeconds = 912.0 * 262.0 / 14.318181e6;
constexpr int kRate = 48000;

double ratio(const std::string& text) {
  const size_t slash = text.find_first_of("/:");
  if (slash == std::string::npos) return std::stod(text);
  const double below = std::stod(text.substr(slash + 1));
  return below == 0 ? 0 : std::stod(text.substr(0, slash)) / below;
}

nlohmann::json probe(const std::string& path) {
  const std::string out =
      test::command_output("ffprobe -v error -print_format json -show_format -show_streams '" + path + "'");
  if (out.empty()) return {};
  return nlohmann::json::parse(out);
}

// Where the sound starts after 20 ms or more of silence, in seconds.
std::vector<double> onsets(const std::string& path) {
  const std::string pcm =
      test::command_output("ffmpeg -v error -i '" + path + "' -vn -f s16le -ac 1 -ar 48000 -");
  std::vector<double> out;
  int quiet = kRate;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) | static_cast<uint8_t>(pcm[i + 1]) << 8);
    if (std::abs(v) > 3000) {
      if (quiet >= kRate / 50) out.push_back(static_cast<double>(i / 2) / kRate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

// The starts of the tones in a tone log that follow `gap` seconds or more of silence.
std::vector<double> tone_onsets(const std::string& log, double gap) {
  std::istringstream in(log);
  std::vector<double> out;
  double start = 0, hertz = 0, length = 0, end = -1;
  while (in >> start >> hertz >> length) {
    if (start - end >= gap) out.push_back(start);
    end = start + length;
  }
  return out;
}

bool near_one(double t, const std::vector<double>& times, double within) {
  return std::any_of(times.begin(), times.end(), [&](double u) { return std::abs(t - u) <= within; });
}

struct Case {
  const char* file;
  std::vector<std::string> options;
  const char* video;
  const char* audio;
  int height;
  double aspect;  // of the picture shown
  bool half;
};

TEST(VideoRecording, FrameRateShapeLengthAndSoundAreTheRunsOwn) {
  const std::vector<Case> cases = {
      {"game.mp4", {}, "h264", "aac", 240, 704.0 / 576, false},
      {"game.webm", {}, "vp9", "opus", 720, 704.0 / 576, false},
      {"game.mkv", {}, "ffv1", "flac", 240, 704.0 / 576, false},
      {"half.mp4", {"--record-fps", "half"}, "h264", "aac", 240, 704.0 / 576, true},
      {"shape.mp4", {"--record-shape", "4:3"}, "h264", "aac", 576, 704.0 / 576, false},
  };
  const test::HeadlessFrames headless = test::headless_frames(tumbrix::program, kGame, kGameSeconds);
  const double machine_seconds = static_cast<double>(headless.end_us) / 1e6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::fresh_folder() + "/" + c.file;
    std::vector<std::string> args = {"--run-for", std::to_string(kGameSeconds), "--record", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = test::run(tumbrix::program, kGame, args);
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json info = probe(path);
    ASSERT_TRUE(info.contains("streams")) << "ffprobe cannot read it";
    const nlohmann::json* video = nullptr;
    const nlohmann::json* audio = nullptr;
    for (const auto& s : info["streams"]) (s["codec_type"] == "video" ? video : audio) = &s;
    ASSERT_TRUE(video && audio);
    EXPECT_EQ((*video)["codec_name"], c.video);
    EXPECT_EQ((*video)["width"], 704);
    EXPECT_EQ((*video)["height"], c.height);
    const double rate = (c.half ? 0.5 : 1.0) / kFrameSeconds;
    EXPECT_NEAR(ratio((*video)["r_frame_rate"].get<std::string>()), rate, rate * 0.001);
    EXPECT_NEAR(ratio((*video)["display_aspect_ratio"].get<std::string>()), c.aspect, c.aspect * 0.01);
    EXPECT_EQ((*audio)["codec_name"], c.audio);
    EXPECT_EQ((*audio)["sample_rate"], std::to_string(kRate));
    const double duration = std::stod(info["format"]["duration"].get<std::string>());
    EXPECT_NEAR(duration, machine_seconds, kFrameSeconds * (c.half ? 2 : 1));
    // Each tone after a silence starts the sound within a frame of its time,
    // and the sound starts nowhere else. (A gap of 10 to 30 ms may or may
    // not stay silent through an encoder's ringing.)
    const std::vector<double> heard = onsets(path);
    const std::vector<double> after_silence = tone_onsets(r.tones, 0.03);
    const std::vector<double> after_any_gap = tone_onsets(r.tones, 0.01);
    ASSERT_GT(after_silence.size(), 5u);
    for (double t : after_silence) EXPECT_TRUE(near_one(t, heard, kFrameSeconds)) << "no sound at " << t;
    for (double t : heard) EXPECT_TRUE(near_one(t, after_any_gap, kFrameSeconds)) << "a sound at " << t;
  }
}

// Seconds in ffprobe's "00:00:10.013000000" (Matroska's DURATION tag).
double clock_seconds(const std::string& text) {
  double h = 0, m = 0, sec = 0;
  return std::sscanf(text.c_str(), "%lf:%lf:%lf", &h, &m, &sec) == 3 ? h * 3600 + m * 60 + sec : -1;
}

// Each kind's picture and the shape of its pixels, by default and as asked,
// as ffprobe reads them: every one shown 4:3 (11:9, 704 x 576) where the
// format can say so, a GIF at 4:3 unless the frame is asked for (its
// viewers ignore a pixel shape). And a run with few changes (GLYPHEX at its
// menu for 10 s) has a video track as long as the run: the last picture
// lasts to the end.
TEST(VideoRecording, EachKindsShapeLooksRightAndTheLastPictureLastsToTheEnd) {
  struct Shape {
    const char* file;
    const char* shape;  // --record-shape, or none
    int height;
    const char* pixel_aspect;    // ffprobe's sample_aspect_ratio
    const char* picture_aspect;  // and display_aspect_ratio
  };
  const std::vector<Shape> cases = {
      {"idle.gif", nullptr, 576, nullptr, nullptr},
      {"idle.gif", "4:3", 576, nullptr, nullptr},
      // 27/64 is as near as GIF's aspect byte comes to 5/12.
      {"idle.gif", "frame", 240, "27:64", "99:80"},
      {"idle.mp4", nullptr, 240, "5:12", "11:9"},
      {"idle.mp4", "frame", 240, "5:12", "11:9"},
      {"idle.mp4", "4:3", 576, "1:1", "11:9"},
      {"idle.mkv", nullptr, 240, "5:12", "11:9"},
      {"idle.mkv", "4:3", 576, "1:1", "11:9"},
      // WebM says the shape in whole pixels at the coded height: the scan
      // lines three times over, 880 x 720.
      {"idle.webm", nullptr, 720, "5:4", "11:9"},
      {"idle.webm", "frame", 720, "5:4", "11:9"},
      {"idle.webm", "4:3", 576, "1:1", "11:9"},
  };
  constexpr double kRunSeconds = 10;
  for (const Shape& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.shape ? c.shape : "(default)"));
    const std::string path = test::fresh_folder() + "/" + c.file;
    std::vector<std::string> args = {"--frontend", "headless", "--run-for", "10", "--record", path};
    if (c.shape) args.insert(args.end(), {"--record-shape", c.shape});
    ASSERT_EQ(test::run_binary("glyphex", args), 3);
    const nlohmann::json info = probe(path);
    ASSERT_TRUE(info.contains("streams")) << "ffprobe cannot read it";
    const nlohmann::json* video = nullptr;
    for (const auto& stream : info["streams"])
      if (stream["codec_type"] == "video") video = &stream;
    ASSERT_TRUE(video);
    EXPECT_EQ((*video)["width"], 704);
    EXPECT_EQ((*video)["height"], c.height);
    if (c.pixel_aspect) {
      EXPECT_EQ(video->value("sample_aspect_ratio", ""), c.pixel_aspect);
      EXPECT_EQ(video->value("display_aspect_ratio", ""), c.picture_aspect);
    } else {
      // Square pixels: no shape stated, or 1:1.
      const std::string pixel = video->value("sample_aspect_ratio", "");
      EXPECT_TRUE(pixel.empty() || pixel == "1:1" || pixel == "0:1") << pixel;
    }
    // The file and its video track both last the run, to within a frame.
    const double file_seconds = std::stod(info["format"]["duration"].get<std::string>());
    EXPECT_NEAR(file_seconds, kRunSeconds, 1.5 * kFrameSeconds);
    double track_seconds = -1;
    if (video->contains("duration")) track_seconds = std::stod((*video)["duration"].get<std::string>());
    else if (video->contains("tags") && (*video)["tags"].contains("DURATION"))
      track_seconds = clock_seconds((*video)["tags"]["DURATION"].get<std::string>());
    EXPECT_NEAR(track_seconds, file_seconds, kFrameSeconds) << "the video track ends before the file";
  }
}

// The times of a video's frames, as ffprobe reads them, in seconds.
std::vector<double> frame_times(const std::string& path) {
  std::istringstream lines(test::command_output(
      "ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '" + path + "'"));
  std::vector<double> out;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(std::stod(line.substr(0, line.find(','))));
  return out;
}

// GLYPHEX's menu stands still from its first tenth of a second: a video of
// it still has a frame in every second, at both rates and in every kind, so
// that a player can seek anywhere, and the frames are those repeats, not a
// frame for every frame of the machine.
TEST(VideoRecording, AStillScreenKeepsAFrameASecond) {
  constexpr double kRunSeconds = 8;
  for (const char* kind : {"mp4", "webm", "mkv"}) {
    for (const bool half : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (half ? " at half rate" : ""));
      const std::string path = test::fresh_folder() + "/still." + kind;
      std::vector<std::string> args = {"--frontend", "headless", "--run-for", std::to_string(kRunSeconds), "--record", path};
      if (half) args.insert(args.end(), {"--record-fps", "half"});
      ASSERT_EQ(test::run_binary("glyphex", args), 3);
      const std::vector<double> times = frame_times(path);
      ASSERT_GT(times.size(), 2u) << "ffprobe finds no frames";
      EXPECT_LT(times.front(), 2 * kFrameSeconds);
      // No gap of more than a second (a millisecond for the container's
      // rounding), to the last frame at the end.
      for (size_t k = 1; k < times.size(); ++k)
        EXPECT_LE(times[k] - times[k - 1], 1.001) << "from " << times[k - 1] << " s to " << times[k] << " s";
      EXPECT_GT(times.back(), kRunSeconds - 2 * kFrameSeconds);
      const auto still = std::count_if(times.begin(), times.end(), [](double t) { return t >= 1 && t < 7; });
      EXPECT_GE(still, 6);
      EXPECT_LE(still, 8) << "the screen was not still: this is no test of the repeats";
    }
  }
}

TEST(VideoRecording, LosslessFramesAreTheHeadlessFramesExactly) {
  const std::string path = test::fresh_folder() + "/game.mkv";
  const auto r = test::run(tumbrix::program, kGame, {"--run-for", std::to_string(kGameSeconds), "--record", path});
  ASSERT_EQ(r.status, 3) << r.err;
  const test::HeadlessFrames headless = test::headless_frames(tumbrix::program, kGame, kGameSeconds);
  const std::string times = test::command_output(
      "ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '" + path + "'");
  const std::string raw = test::command_output("ffmpeg -v error -i '" + path +
                                               "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt bgr0 -");
  constexpr size_t kBytes = static_cast<size_t>(Frame::kWidth) * Frame::kHeight * 4;
  std::istringstream lines(times);
  size_t k = 0;
  uint64_t changes = 0;
  for (std::string line; std::getline(lines, line); ++k) {
    ASSERT_GE(raw.size(), (k + 1) * kBytes);
    // Matroska keeps milliseconds: the nearest frame time is the frame's.
    const auto frame = static_cast<uint64_t>(std::llround(std::stod(line) / kFrameSeconds));
    ASSERT_LT(frame, headless.hashes.size());
    std::vector<uint32_t> pixels(kBytes / 4);
    std::memcpy(pixels.data(), raw.data() + k * kBytes, kBytes);
    EXPECT_EQ(test::picture_hash(pixels.data(), pixels.size()), headless.hashes[frame]) << "frame " << frame;
  }
  EXPECT_EQ(raw.size(), k * kBytes);
  // Every change of the picture has a frame of its own.
  for (size_t n = 1; n < headless.hashes.size(); ++n) changes += headless.hashes[n] != headless.hashes[n - 1];
  EXPECT_GE(k, changes + 1);
}

TEST(VideoRecording, TheSameRunGivesTheSameLosslessFile) {
  std::string bytes[2];
  for (std::string& b : bytes) {
    const std::string path = test::fresh_folder() + "/game.mkv";
    const auto r = test::run(tumbrix::program, kGame, {"--run-for", std::to_string(kGameSeconds), "--record", path});
    ASSERT_EQ(r.status, 3) << r.err;
    b = test::read_file(path);
  }
  EXPECT_GT(bytes[0].size(), 10000u);
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the two recordings differ";
}

// An encoder that fails as it starts (an MP4 to a pipe whose reader has
// gone fails writing its header) gives back everything it had made:
// the memory in use stays where it was over many such failures.
TEST(VideoRecording, AnEncoderThatCannotStartKeepsNoMemory) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  auto fail_once = [] {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    recording::Settings settings;
    settings.path = "gone.mp4";
    settings.kind = recording::Kind::mp4;
    try {
      recording::make_video_encoder(ends[1], false, settings);
      ADD_FAILURE() << "started on a pipe without a reader";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "cannot write gone.mp4: Broken pipe");
    }
    ::close(ends[1]);
  };
  fail_once();  // the module and FFmpeg's own tables, loaded once for good
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 10; ++i) fail_once();
  const size_t after = mallinfo2().uordblks;
  sigaction(SIGPIPE, &previous, nullptr);
  // Each failure used to keep about 1.5 MB.
  EXPECT_LT(after, before + (1u << 20)) << "kept " << (after - before) / 10 << " bytes a failure";
}

}  // namespace
}  // namespace cga
