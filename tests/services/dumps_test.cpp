// SPDX-License-Identifier: GPL-2.0-or-later
// What the runner does with output it cannot write, and with command lines
// and key scripts outside its bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "display/cp437.h"
#include "machine/machine.h"
#include "runner/dumps.h"
#include "runner/runner.h"
#include "sample_program.h"
#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;

// The exit status and the whole error output of one run, so a test can compare the messages byte
// for byte, newlines included.
struct Outcome {
  int status;
  std::string err;
};

// Runs the sample program inside the test process. The capture opened here has to be closed before
// another run starts, since googletest allows one stderr capture at a time.
Outcome run_with(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStderr();
  // The status is taken first: fetching the captured text ends the capture, so the run must be
  // over by then.
  const int status = run_program(sample::program, args);
  return {status, ::testing::internal::GetCapturedStderr()};
}

TEST(Dumps, EveryDumpThatCanBeWrittenIsWrittenAndEachFailureSaysWhy) {
  const std::string folder = test::fresh_folder();
  // Failing at the end (a full disk): the others are written all the same.
  auto r = run_with({"--frontend", "headless", "--run-for", "1", "--dump-text", "/dev/full", "--dump-memory",
                     "/dev/full", "--dump-state", folder + "/state.json", "--tones", folder + "/tones.txt"});
  // A failed write gives 1 even though --run-for stopped the run, which alone would give 3; a
  // refusal before the run gives 2.
  EXPECT_EQ(r.status, 1);
  // One line for each output that failed, so the same path shows up twice here.
  EXPECT_EQ(r.err, "sample: cannot write /dev/full: No space left on device\n"
                   "sample: cannot write /dev/full: No space left on device\n");
  EXPECT_TRUE(fs::exists(folder + "/state.json"));
  EXPECT_TRUE(fs::exists(folder + "/tones.txt"));
  // What can never be written is refused before the run, each on its line,
  // and nothing is written.
  fs::create_directory(folder + "/dir");
  // The first run left this file. It is removed so that its absence after the second run shows
  // that the second wrote nothing.
  fs::remove(folder + "/state.json");
  r = run_with({"--frontend", "headless", "--run-for", "1", "--dump-text", folder + "/dir", "--dump-memory",
                folder + "/missing/memory.bin", "--dump-state", folder + "/state.json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sample: cannot write " + folder + "/dir: Is a directory\n" +
                   "sample: cannot write " + folder + "/missing/memory.bin: No such file or directory\n");
  EXPECT_TRUE(fs::is_directory(folder + "/dir"));
  EXPECT_FALSE(fs::exists(folder + "/state.json"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  // A directory is iterated in no fixed order, so the names are sorted before they are compared.
  // tones.txt remains from the first run; any further name would be a leftover.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dir", "tones.txt"})) << "no temporary is left";
}

TEST(Dumps, ASnapshotWritesWhatItCanAndItsNameIsQuotedSafely) {
  const std::string folder = test::fresh_folder();
  const std::string keys = folder + "/keys.txt";
  // The name ends in a three-byte UTF-8 character. Both snapshots, at about 0.5 and 1 second, fall
  // before the stop at 2 seconds.
  std::ofstream(keys) << "wait 0.5\nsnap shot\xE2\x96\x91\nwait 0.5\nsnap later\n";
  // A directory already holds the name of the snapshot's text file, so that one write fails while
  // the other three files of the same snapshot can succeed.
  fs::create_directory(folder + "/shot\xE2\x96\x91.txt");
  const auto r = run_with({"--frontend", "headless", "--run-for", "2", "--keys", keys, "--out", folder,
                           "--dump-state", folder + "/state.json"});
  // The run goes on to its end, and fails then.
  EXPECT_EQ(r.status, 1);
  // Printable UTF-8 is quoted as it is; only control bytes are turned into escapes, as the next
  // test checks.
  EXPECT_EQ(r.err, "sample: cannot write " + folder + "/shot\xE2\x96\x91.txt: Is a directory\n");
  for (const char* ext : {".bin", ".json", ".png"}) EXPECT_TRUE(fs::exists(folder + "/shot\xE2\x96\x91" + ext)) << ext;
  EXPECT_TRUE(fs::exists(folder + "/later.png"));
  EXPECT_EQ(nlohmann::json::parse(test::read_file(folder + "/state.json"))["report"], nullptr);
}

// Quoted input reaches a message by three ways, each tried here: a line of the key script, an
// output's path and an option's value.
TEST(Dumps, ControlBytesInQuotedInputNeverReachTheTerminal) {
  const std::string folder = test::fresh_folder();
  const std::string keys = folder + "/keys.txt";
  std::ofstream(keys) << "\x1b]2;X\x07\n";
  auto r = run_with({"--frontend", "headless", "--keys", keys});
  EXPECT_EQ(r.status, 2);
  // Each control byte becomes four visible characters, a backslash, an x and two hex digits, and
  // the printable bytes around it stay. The 1 after the path is the script's line number.
  EXPECT_EQ(r.err, "sample: " + keys + ":1: unknown command '\\x1b]2;X\\x07'\n");
  r = run_with({"--frontend", "headless", "--run-for", "1", "--dump-text", folder + "/\x1b[2Jmissing/x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sample: cannot write " + folder + "/\\x1b[2Jmissing/x: No such file or directory\n");
  r = run_with({"--frontend", "\x1b]2;X\x07"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\\x1b]2;X\\x07"), std::string::npos) << r.err;
}

TEST(Dumps, EmptyNamesAndOneFileForTwoOutputsAreRefusedBeforeTheRun) {
  const std::string folder = test::fresh_folder();
  const std::string a = folder + "/a.txt";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--dump-text", ""}, "sample: --dump-text: must name a file, not ''\n"},
      {{"--dump-memory", ""}, "sample: --dump-memory: must name a file, not ''\n"},
      {{"--dump-state", ""}, "sample: --dump-state: must name a file, not ''\n"},
      {{"--screenshot", ""}, "sample: --screenshot: must name a file, not ''\n"},
      {{"--tones", ""}, "sample: --tones: must name a file, not ''\n"},
      {{"--wav", ""}, "sample: --wav: must name a file, not ''\n"},
      {{"--record", ""}, "sample: --record: must name a file, not ''\n"},
      {{"--config", ""}, "sample: --config: must name a file, not ''\n"},
      {{"--keys", ""}, "sample: --keys: must name a file, not ''\n"},
      {{"--out", ""}, "sample: --out: must name a file, not ''\n"},
      {{"--dump-text", a, "--dump-state", a}, "sample: --dump-text and --dump-state name the same file: " + a + "\n"},
      {{"--dump-text", a, "--wav", folder + "/./a.txt"},
       "sample: --dump-text and --wav name the same file: " + folder + "/./a.txt\n"},
      {{"--tones", folder + "/a.gif", "--record", folder + "/../" + fs::path(folder).filename().string() + "/a.gif"},
       "sample: --tones and --record name the same file: " + folder + "/../" + fs::path(folder).filename().string() + "/a.gif\n"},
  };
  // The clash messages name the options in the order given and quote the path as the second one
  // spelled it, so a.txt against /./a.txt reports the latter.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--frontend", "headless", "--run-for", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_with(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_FALSE(fs::exists(a));
  // An existing file named twice, through a link.
  std::ofstream(a) << "old";
  // The link's target is relative to the link's own folder, so it leads to the same a.txt under
  // another name; comparing the path texts alone would not find the clash.
  fs::create_symlink("a.txt", folder + "/link.txt");
  auto r = run_with({"--frontend", "headless", "--run-for", "1", "--dump-text", a, "--dump-memory", folder + "/link.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sample: --dump-text and --dump-memory name the same file: " + folder + "/link.txt\n");
  // The old content shows that the refusal came before the file was opened for writing or
  // replaced.
  EXPECT_EQ(test::read_file(a), "old");
  // Devices and descriptors may be named twice: written in place, one after the other.
  r = run_with({"--frontend", "headless", "--run-for", "1", "--dump-text", "/dev/null", "--dump-state", "/dev/null"});
  EXPECT_EQ(r.status, 3) << r.err;
}

// An endless file: a zero device of our own as root (the system's may be
// in use by other programs), else the system's.
std::string zero_device(const std::string& folder) {
  const std::string zero = folder + "/zero";
  // Making a device node can fail even for root, for instance in a restricted container; the
  // system's device is then used.
  if (::geteuid() == 0 && ::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) return zero;
  return "/dev/zero";
}

TEST(Dumps, OutOfBoundsCommandLinesAndScriptsStopAtOnceWithOneLine) {
  const std::string folder = test::fresh_folder();
  const std::string zero = zero_device(folder);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--keys", zero}, "sample: " + zero + ": the key script is larger than 16 MiB\n"},
      {{"--speed", "1e-13"}, "sample: --speed: must be a number from 0.000001 to 1000000, not '1e-13'\n"},
      {{"--speed", "2e6"}, "sample: --speed: must be a number from 0.000001 to 1000000, not '2e6'\n"},
      {{"--speed", "nan"}, "sample: --speed: must be a number from 0.000001 to 1000000, not 'nan'\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--frontend", "headless", "--run-for", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The time limit catches a reader that keeps going on the endless file instead of giving up at
    // its size limit.
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_with(args);
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_EQ(r.err, c.message);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.args[1];
  }
  // The ends of the range are accepted.
  for (const char* speed : {"0.000001", "1000000"})
    EXPECT_EQ(run_with({"--frontend", "headless", "--run-for", "0.1", "--speed", speed, "--dump-text", folder + "/screen.txt"}).status, 3)
        << speed;
}

// The screen's text dump: every cell's glyph in UTF-8 (one to three bytes),
// 00 and FF as blanks, a line a row, in both widths.
TEST(ScreenTextDump, EveryCodeIsItsGlyphInUtf8) {
  for (const auto& [mode, columns] : {std::pair{VideoMode::text80, 80}, std::pair{VideoMode::text40, 40}}) {
    Machine machine;
    VideoAdapter& video = machine.video();
    video.load_mode(mode);
    // A cell is two bytes, the character code and then its attribute. All 25 rows are filled, so
    // no earlier memory content can reach the expected text.
    for (int cell = 0; cell < columns * 25; ++cell) {
      video.memory[static_cast<size_t>(cell * 2)] = ' ';
      video.memory[static_cast<size_t>(cell * 2 + 1)] = 0x07;
    }
    // The first cells: codes of each length and the two blanks.
    const uint8_t first[] = {0x00, 0x01, 0x41, 0x82, 0xDB, 0xFF, 0x7F, 0xE0, 0x7E};
    for (size_t i = 0; i < sizeof first; ++i) video.memory[i * 2] = first[i];
    // Then every code, a row of them after another from the third row.
    for (int code = 0; code < 256; ++code) video.memory[static_cast<size_t>((2 * columns + code) * 2)] = static_cast<uint8_t>(code);
    std::string rows[25];
    for (auto& row : rows) row.assign(static_cast<size_t>(columns), ' ');
    // A model of the screen in raw codes: code 200 lands in row 4, column 40 of the wide screen,
    // and in row 7, column 0 of the narrow one.
    for (int code = 0; code < 256; ++code) rows[2 + code / columns][static_cast<size_t>(code % columns)] = static_cast<char>(code);
    // The nine codes set above give nine glyphs, 00 and FF as spaces, and the row is padded to its
    // full width: trailing blanks are kept in the dump.
    std::string expected = " \u263A" "A\u00E9\u2588 \u2302\u03B1~" + std::string(static_cast<size_t>(columns - 9), ' ') + "\n";
    expected += std::string(static_cast<size_t>(columns), ' ') + "\n";
    for (int row = 2; row < 25; ++row) {
      // The cast to an unsigned byte matters where char is signed: codes from 128 up would
      // otherwise be negative.
      for (char c : rows[row]) expected += c == '\0' || c == '\xFF' ? std::string(" ") : cp437_to_utf8(static_cast<uint8_t>(c));
      expected += '\n';
    }
    EXPECT_EQ(screen_text(machine), expected) << columns << " columns";
  }
}

}  // namespace
}  // namespace cga
