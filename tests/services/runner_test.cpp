// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "runner/runner.h"
#include "runtime/services.h"
#include "sample_program.h"
#include "support/run.h"

namespace cga {
namespace {

const char* kSampleScript = R"(
wait-text "Name?"
type "Ada"
key ENTER
wait 0.5
type "12.5"
key ENTER
wait-text "Press Q"
snap middle
key q
)";

TEST(Runner, SampleProgramDrivenByScript) {
  const auto r = test::run(sample::program, kSampleScript);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.row(1).substr(0, 13), "Sample ready ");
  EXPECT_EQ(r.row(2).substr(0, 10), "Name? Ada ");
  EXPECT_EQ(r.row(3).substr(0, 13), "Number: 12.5 ");
  EXPECT_EQ(r.row(4).substr(0, 17), "Hello, Ada 12.5  ");
  EXPECT_EQ(r.rows.size(), 25u);
  EXPECT_EQ(r.row(1).size(), 80u);
  EXPECT_EQ(r.attr_at(1, 1), 0x1E);
  EXPECT_EQ(r.state["ended"], true);
  EXPECT_EQ(r.state["border"], 2);
  EXPECT_EQ(r.state["foreground"], 14);
  EXPECT_EQ(r.state["mode"], 0);
  EXPECT_EQ(r.state["crtc"].size(), 18u);
  EXPECT_EQ(r.state["report"], nullptr);
  // Three tones of two ticks, one after another.
  EXPECT_EQ(std::count(r.tones.begin(), r.tones.end(), '\n'), 3);
  EXPECT_NE(r.tones.find(" 440 0.109"), std::string::npos) << r.tones;
  EXPECT_NE(r.tones.find(" 1320 0.109"), std::string::npos) << r.tones;
  for (const char* ext : {".txt", ".bin", ".json", ".png"})
    EXPECT_TRUE(std::filesystem::exists(r.folder + "/middle" + ext)) << ext;
  EXPECT_EQ(std::filesystem::file_size(r.folder + "/middle.bin"), 16384u);
  EXPECT_NE(test::read_file(r.folder + "/middle.txt").find("Press Q"), std::string::npos);
}

TEST(Runner, SameKeysGiveTheSameRun) {
  const auto a = test::run(sample::program, kSampleScript);
  const auto b = test::run(sample::program, kSampleScript);
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_EQ(a.tones, b.tones);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(test::read_file(a.folder + "/middle.png"), test::read_file(b.folder + "/middle.png"));
}

TEST(Runner, ExitStatuses) {
  // Never answered: --run-for stops it.
  auto r = test::run(sample::program, "", {"--run-for", "2"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.state["ended"], false);
  EXPECT_NEAR(r.state["machine_time"].get<double>(), 2.0, 0.02);
  // A text that never shows.
  r = test::run(sample::program, "wait-text \"Never\"\n", {"--run-for", "2"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("wait-text"), std::string::npos);
  // A bad key script names its line, and the program never starts.
  r = test::run(sample::program, "wait 1\nkey NOPE\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("keys.txt:2: unknown key 'NOPE'"), std::string::npos) << r.err;
  EXPECT_TRUE(r.memory.empty());
  r = test::run(sample::program, "", {"--speed", "0"});
  EXPECT_EQ(r.status, 2);
  r = test::run(sample::program, "", {"--frontend", "paper"});
  EXPECT_EQ(r.status, 2);
  // Output that can never be written is refused before the run.
  const std::string shot = test::fresh_folder() + "/missing/shot.png";
  r = test::run(sample::program, "", {"--run-for", "1", "--screenshot", shot});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write " + shot), std::string::npos) << r.err;
  // Output that was asked for and could not be written at the end fails the run.
  r = test::run(sample::program, "", {"--run-for", "1", "--screenshot", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.err;
}

void failing_main() {
  print_text("Counting");
  to_integer(40000);
  print_text("never here");
}
const Program failing{"FAILING", &failing_main, nullptr};

TEST(Runner, AFailingServiceIsReportedOnScreenAndStderr) {
  const auto r = test::run(failing, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.row(1).substr(0, 9), "Counting ");
  EXPECT_EQ(r.row(2).substr(0, 44), "to_integer: 40000 is outside -32768 to 32767");
  EXPECT_EQ(r.err, "failing: to_integer: 40000 is outside -32768 to 32767\n");
  EXPECT_EQ(r.state["report"], "to_integer: 40000 is outside -32768 to 32767");
  EXPECT_EQ(r.state["ended"], true);
}

void overflow_main() {
  // 20 keys arrive at once; 15 fit, each of the others is a beep.
  for (;;) count_pause(1500);
}
const Program overflow{"OVERFLOW", &overflow_main, nullptr};

TEST(Runner, AFullKeyboardBufferBeeps) {
  const auto r = test::run(overflow, "type \"abcdefghijklmnopqrst\"\n", {"--run-for", "3"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(std::count(r.tones.begin(), r.tones.end(), '\n'), 5) << r.tones;
}

TEST(Runner, WavIsTheSquareWaveOfTheTones) {
  const std::string wav = test::fresh_folder() + "/x.wav";
  const auto r = test::run(sample::program, kSampleScript, {"--wav", wav});
  ASSERT_EQ(r.status, 0);
  const std::string bytes = test::read_file(wav);
  ASSERT_GT(bytes.size(), 80u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The room kept for RF64's size chunk, then the format and the samples.
  EXPECT_EQ(bytes.substr(8, 8), "WAVEJUNK");
  EXPECT_EQ(bytes.substr(48, 4), "fmt ");
  ASSERT_EQ(bytes.substr(72, 4), "data");
  const size_t data = 80;
  auto sample = [&](double seconds) {
    const size_t at = data + static_cast<size_t>(seconds * 44100) * 2;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes.at(at)) | (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
  };
  double start = 0, hertz = 0, length = 0;
  ASSERT_EQ(std::sscanf(r.tones.c_str(), "%lf %lf %lf", &start, &hertz, &length), 3);
  EXPECT_EQ(sample(start / 2), 0);
  // Within the 440 Hz tone the wave is high for half a period, then low.
  const double period = 1 / hertz;
  EXPECT_EQ(sample(start + 0.1 * period + 2.0 / 44100), 8000);
  EXPECT_EQ(sample(start + 0.6 * period + 2.0 / 44100), -8000);
  // The file runs to the end of the run or of its last tone, which here
  // still sounds when the program has ended.
  const std::string last = r.tones.substr(r.tones.rfind('\n', r.tones.size() - 2) + 1);
  ASSERT_EQ(std::sscanf(last.c_str(), "%lf %lf %lf", &start, &hertz, &length), 3);
  EXPECT_GT(start + length, r.state["machine_time"].get<double>());
  EXPECT_NEAR(static_cast<double>(bytes.size() - data) / 2 / 44100, start + length, 0.001);
}

}  // namespace
}  // namespace cga
