// SPDX-License-Identifier: GPL-2.0-or-later
// save_memory and load_memory: the round trip, DOS names in any case, and
// every file or name they must refuse without touching memory or disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/services.h"
#include "support.h"
#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;
using test::InFolder;
using test::ServiceBench;

// Each test works in its own temporary folder and on a bench holding a machine, sets a segment,
// and then checks three things: the bytes on disk, the bytes in video memory and the exact wording
// of a refusal. A refusal arrives as a ServiceError, which is caught here and turned into its
// text; "no report" stands for a call that went through, and other exceptions pass on and fail the
// test. The usual path is to fill memory with a pattern, save, wipe memory to zero and load, so
// that matching bytes can only have come from the file. The folder listing afterwards shows which
// spelling was used and that nothing extra was left behind.
std::string report_of(auto&& call) {
  try {
    call();
  } catch (const ServiceError& e) {
    return e.what();
  }
  return "no report";
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted to compare with a fixed list. The
  // order is by byte: capitals come before small letters.
  std::sort(out.begin(), out.end());
  return out;
}

// The second term makes neighbouring blocks of 256 bytes differ, so data put back at a wrong
// offset shows: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the cut to eight bits.
void fill_pattern(VideoAdapter& v) {
  for (size_t i = 0; i < v.memory.size(); ++i) v.memory[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
}

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before the caller goes on.
void write_bytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(Files, RoundTripInAnyCaseWithOurHeader) {
  InFolder here;
  ServiceBench bench;
  set_screen(1);
  fill_pattern(bench.machine.video());
  const auto saved = bench.video().memory;
  set_segment(0xB800);
  save_memory("Pic.Dat", 0, 16384);
  EXPECT_EQ(entries(here.path()), std::vector<std::string>{"PIC.DAT"});
  const std::string file = test::read_file(here.file("PIC.DAT"));
  ASSERT_EQ(file.size(), 16 + 16384u);
  EXPECT_EQ(file.substr(0, 8), std::string("CGAMEM\x1A\x01", 8));
  // Each field is two bytes, low byte first: B800 is 00 B8, and 16384, hex 4000, is 00 40. The
  // explicit length keeps the zero bytes, which would otherwise end the string.
  EXPECT_EQ(file.substr(8, 6), std::string("\x00\xB8\x00\x00\x00\x40", 6));  // segment, offset, length
  EXPECT_EQ(file.substr(16), std::string(saved.begin(), saved.end()));
  bench.machine.video().memory.fill(0);
  load_memory("pic.dat");
  EXPECT_EQ(bench.video().memory, saved);
}

TEST(Files, PartsGoBackWhereSavedOrWhereAsked) {
  InFolder here;
  ServiceBench bench;
  fill_pattern(bench.machine.video());
  const auto original = bench.video().memory;
  set_segment(0xB800);
  save_memory("PART", 100, 50);
  bench.machine.video().memory.fill(0);
  load_memory("part");
  for (size_t i = 0; i < original.size(); ++i)
    ASSERT_EQ(bench.video().memory[i], i >= 100 && i < 150 ? original[i] : 0) << i;
  bench.machine.video().memory.fill(0);
  // The offset given here overrides the saved one. 16334 + 50 is exactly 16384, so the last byte
  // lands on 16383; one further on, the load is refused.
  load_memory("PART", 16334);
  EXPECT_EQ(bench.video().memory[16334], original[100]);
  EXPECT_EQ(bench.video().memory[16383], original[149]);
  EXPECT_EQ(report_of([] { load_memory("PART", 16335); }),
            "load_memory: 50 bytes from offset 16335 go beyond the 16384 bytes of screen memory");
}

// The save takes over the spelling already on disk instead of adding a second file, and the size
// check shows that the old content is gone.
TEST(Files, AnEarlierFileInAnotherCaseIsReplacedInPlace) {
  InFolder here;
  write_bytes(here.file("plont.dat"), "an older file");
  ServiceBench bench;
  fill_pattern(bench.machine.video());
  set_segment(0xB800);
  save_memory("PLONT.DAT", 0, 16384);
  EXPECT_EQ(entries(here.path()), std::vector<std::string>{"plont.dat"});
  EXPECT_EQ(fs::file_size(here.file("plont.dat")), 16 + 16384u);
}

TEST(Files, NamesThatAreRefused) {
  InFolder here;
  ServiceBench bench;
  set_segment(0xB800);
  const std::pair<const char*, const char*> cases[] = {
      {"../UP.DAT", "names a folder"},  {"sub/A.DAT", "names a folder"}, {"..\\A.DAT", "names a folder"},
      {"C:A.DAT", "names a drive"},     {"", "is not a DOS file name"},   {"TOOLONGNAME.DAT", "is not a DOS file name"},
      {"A.DATA", "is not a DOS file name"}, {"A.B.C", "is not a DOS file name"}, {"A B", "is not a DOS file name"},
      {".HIDDEN", "is not a DOS file name"}, {"con", "is a DOS device"}, {"LPT1.TXT", "is a DOS device"},
  };
  // Offset and length are valid throughout, so only the name can be the reason for the refusal.
  for (const auto& [name, fault] : cases) {
    EXPECT_NE(report_of([&] { save_memory(name, 0, 10); }).find(fault), std::string::npos) << name;
    EXPECT_NE(report_of([&] { load_memory(name); }).find(fault), std::string::npos) << name;
  }
  EXPECT_TRUE(entries(here.path()).empty());
}

// Each bad file is refused with its own report, and memory stays as it was.
TEST(Files, FilesThatAreRefusedOnLoad) {
  InFolder here;
  ServiceBench bench;
  set_segment(0xB800);
  // The signature and the segment B800; the cases add six more bytes, starting with offset and
  // length, to complete the 16-byte header. A length of 10 00 is 16, so 17 bytes of data are one
  // too many; offset 1 with 16384 bytes ends one past the screen memory.
  const std::string header = std::string("CGAMEM\x1A\x01\x00\xB8", 10);
  const std::pair<std::string, std::string> cases[] = {
      {"", "is not a file of saved memory"},
      {"CGAMEM", "is not a file of saved memory"},
      {std::string(16400, '\0'), "is not a file of saved memory"},
      {std::string("CGAMEM\x1A\x02", 8) + std::string(8, '\0'), "is not a file of saved memory"},  // another version
      {header + std::string("\x00\x00\x00\x40\x00\x00", 6) + std::string(100, 'x'), "is cut short: 100 of 16384 bytes"},
      {header + std::string("\x00\x00\x10\x00\x00\x00", 6) + std::string(17, 'x'), "is longer than its header says"},
      {header + std::string("\x00\x00\x00\x40\x00\x00", 6) + std::string(20000, 'x'), "is longer than its header says"},
      {header + std::string("\x01\x00\x00\x40\x00\x00", 6) + std::string(16384, 'x'),
       "holds more than the 16384 bytes of screen memory"},
  };
  fill_pattern(bench.machine.video());
  // Taken once before the loop and compared after it, so a single byte changed by one of the bad
  // files fails the test.
  const auto before = bench.video().memory;
  for (const auto& [bytes, fault] : cases) {
    write_bytes(here.file("BAD.DAT"), bytes);
    const std::string report = report_of([] { load_memory("bad.dat"); });
    EXPECT_NE(report.find(fault), std::string::npos) << report;
    EXPECT_EQ(report.find('\n'), std::string::npos);
  }
  EXPECT_EQ(bench.video().memory, before);
  EXPECT_EQ(report_of([] { load_memory("NONE.DAT"); }), "load_memory: no file \"NONE.DAT\" in the current folder");
  fs::create_directory(here.file("DIR.DAT"));
  EXPECT_EQ(report_of([] { load_memory("dir.dat"); }), "load_memory: \"dir.dat\" is not a file");
}

TEST(Files, SavesThatFailLeaveNoBrokenFile) {
  InFolder here;
  ServiceBench bench;
  // Has to run before the first set_segment, while the bench still has no segment.
  EXPECT_EQ(report_of([] { save_memory("A.DAT", 0, 1); }), "save_memory: no segment set; set_segment comes first");
  set_segment(0x40);
  EXPECT_EQ(report_of([] { save_memory("A.DAT", 0, 1); }), "save_memory: only the screen memory (segment B800) can be used");
  set_segment(0xB800);
  EXPECT_NE(report_of([] { save_memory("A.DAT", 16000, 1000); }).find("go beyond the 16384 bytes"), std::string::npos);
  // A folder of the file's name cannot be replaced, even by root.
  fs::create_directory(here.file("PLONT.DAT"));
  const std::string report = report_of([] { save_memory("plont.dat", 0, 16384); });
  EXPECT_NE(report.find("save_memory: cannot write \"plont.dat\""), std::string::npos) << report;
  // The folder is still the sole entry, so the failed save left no partial or temporary file
  // beside it.
  EXPECT_EQ(entries(here.path()), std::vector<std::string>{"PLONT.DAT"});
  EXPECT_TRUE(fs::is_directory(here.file("PLONT.DAT")));
  // A read-only folder stops everyone but root: its owner (nobody, when
  // the tests run as root) is refused.
  fs::remove(here.file("PLONT.DAT"));
  test::give_to_unprivileged(here.path());
  ::chmod(here.path().c_str(), 0555);
  test::as_unprivileged([] {
    EXPECT_EQ(report_of([] { save_memory("A.DAT", 0, 1); }), "save_memory: cannot create \"A.DAT\": Permission denied");
  });
  ::chmod(here.path().c_str(), 0755);
  EXPECT_TRUE(entries(here.path()).empty());
}

// Sets a file's modification time, seconds from now.
void age(const std::string& path, int seconds_from_now) {
  // The file clock is used because last_write_time takes its time points, whose epoch may differ
  // from the system clock's.
  const auto when = fs::file_time_type::clock::now() + std::chrono::seconds(seconds_from_now);
  fs::last_write_time(path, when);
}

// With several spellings of one DOS name on a case-sensitive disk, the save
// and the load choose the same one, so a load reads what the last save wrote.
TEST(Files, SeveralSpellingsSaveAndLoadTheSameFile) {
  const struct {
    const char* note;
    int exact_age, other_age;  // modification times, seconds from now
  } cases[] = {
      {"the exact spelling older", -100, -10},
      {"the exact spelling newer", -10, -100},
      {"the other one in the future", -10, 1000},
      {"the same time", -10, -10},
  };
  for (const auto& c : cases) {
    InFolder here;
    ServiceBench bench;
    set_segment(0xB800);
    // Neither file is valid saved memory, so in the first round a load that picks the spelling the
    // save did not write is refused instead of reading "no report".
    write_bytes(here.file("PLONT.DAT"), "stale");
    write_bytes(here.file("plont.dat"), "stale too");
    age(here.file("PLONT.DAT"), c.exact_age);
    age(here.file("plont.dat"), c.other_age);
    // The second round starts from the modification times the first save left, not from those set
    // above.
    for (int round = 0; round < 2; ++round) {
      fill_pattern(bench.machine.video());
      // Marks the round in the first byte, so data left from round 0 cannot pass for that of round
      // 1.
      bench.machine.video().memory[0] = static_cast<uint8_t>(round + 1);
      const auto saved = bench.video().memory;
      save_memory("PLONT.DAT", 0, 16384);
      bench.machine.video().memory.fill(0);
      EXPECT_EQ(report_of([] { load_memory("plont.dat"); }), "no report") << c.note;
      EXPECT_EQ(bench.video().memory, saved) << c.note << ", round " << round;
      bench.machine.video().memory.fill(0);
      // This spelling matches neither file exactly, so the choice cannot rest on an exact match.
      load_memory("Plont.Dat");
      EXPECT_EQ(bench.video().memory, saved) << c.note << ", round " << round;
    }
    EXPECT_EQ(entries(here.path()), (std::vector<std::string>{"PLONT.DAT", "plont.dat"})) << c.note;
  }
}

// Anything but a file under the name is refused at once, before a byte is
// read or written: a FIFO would block the program for good.
TEST(Files, AFifoOrADeviceIsRefusedWithoutWaiting) {
  InFolder here;
  ServiceBench bench;
  set_segment(0xB800);
  ASSERT_EQ(::mkfifo(here.file("plont.dat").c_str(), 0600), 0);
  EXPECT_EQ(report_of([] { load_memory("PLONT.DAT"); }), "load_memory: \"PLONT.DAT\" is not a file");
  EXPECT_EQ(report_of([] { save_memory("PLONT.DAT", 0, 16384); }), "save_memory: \"PLONT.DAT\" is not a file");
  // The link leads to a device that never runs out of bytes; the refusal shows that the target's
  // type counts, not the link's.
  fs::create_symlink("/dev/zero", here.file("ZERO"));
  EXPECT_EQ(report_of([] { load_memory("zero"); }), "load_memory: \"zero\" is not a file");
  EXPECT_EQ(report_of([] { save_memory("zero", 0, 1); }), "save_memory: \"zero\" is not a file");
  EXPECT_EQ(entries(here.path()), (std::vector<std::string>{"ZERO", "plont.dat"}));
}

TEST(Files, ReportsQuoteNamesSafelyAndASaveKeepsTheMode) {
  InFolder here;
  ServiceBench bench;
  set_segment(0xB800);
  // The control bytes come back as visible \x1b and \x07 text, so printing the report does not
  // send them to a terminal.
  EXPECT_EQ(report_of([] { load_memory("\x1b]2;X\x07"); }),
            "load_memory: \"\\x1b]2;X\\x07\" is not a DOS file name (up to 8 letters, a dot and 3 more)");
  // A lone 9B byte is not valid UTF-8; the report shows the replacement character U+FFFD, encoded
  // as EF BF BD.
  EXPECT_EQ(report_of([] { save_memory("A\x9b", 0, 1); }),
            "save_memory: \"A\xef\xbf\xbd\" is not a DOS file name (up to 8 letters, a dot and 3 more)");
  write_bytes(here.file("KEPT.DAT"), "old");
  ::chmod(here.file("KEPT.DAT").c_str(), 0640);
  save_memory("kept.dat", 0, 16);
  struct stat info {};
  ASSERT_EQ(::stat(here.file("KEPT.DAT").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace cga
