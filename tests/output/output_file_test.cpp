// SPDX-License-Identifier: GPL-2.0-or-later
// The safe writer: what it does to each kind of path, and what survives a
// failure, a kill or two writers at once.
#include "output/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>
#include <vector>

#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string message_of(auto&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no message";
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(OutputFile, NewAndRegularFilesAreReplacedWhole) {
  const std::string folder = test::fresh_folder();
  const std::string path = folder + "/out.txt";
  write_file(path, "first");
  EXPECT_EQ(test::read_file(path), "first");
  // The replacement keeps the old file's mode.
  ::chmod(path.c_str(), 0604);
  write_file(path, "second");
  EXPECT_EQ(test::read_file(path), "second");
  EXPECT_EQ(mode_of(path) & 07777, 0604u);
  // Permissions pass on; set-user-ID does not.
  ::chmod(path.c_str(), 04755);
  write_file(path, "third");
  EXPECT_EQ(mode_of(path) & 07777, 0755u);
  // The longest name a folder can hold still gets a temporary beside it.
  const std::string longest = folder + "/" + std::string(255, 'n');
  write_file(longest, "long");
  EXPECT_EQ(test::read_file(longest), "long");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{std::string(255, 'n'), "out.txt"}));
}

TEST(OutputFile, ASymlinkIsFollowedAndItsTargetReplacedInItsFolder) {
  const std::string folder = test::fresh_folder();
  fs::create_directory(folder + "/real");
  write_file(folder + "/real/file", "old");
  ::chmod((folder + "/real/file").c_str(), 0640);
  fs::create_symlink("real/file", folder + "/link");
  fs::create_symlink("link", folder + "/link2");
  write_file(folder + "/link2", "new");
  EXPECT_TRUE(fs::is_symlink(folder + "/link2"));
  EXPECT_TRUE(fs::is_symlink(folder + "/link"));
  EXPECT_EQ(test::read_file(folder + "/real/file"), "new");
  EXPECT_EQ(mode_of(folder + "/real/file") & 07777, 0640u);
  EXPECT_EQ(entries(folder + "/real"), std::vector<std::string>{"file"});
  // A dangling link names the file to create.
  fs::create_symlink("real/made", folder + "/dangling");
  write_file(folder + "/dangling", "made");
  EXPECT_EQ(test::read_file(folder + "/real/made"), "made");
  EXPECT_TRUE(fs::is_symlink(folder + "/dangling"));
}

TEST(OutputFile, DevicesAndFifosAreWrittenInPlace) {
  const std::string folder = test::fresh_folder();
  // A FIFO stays a FIFO, and its reader gets the bytes.
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = test::read_file(fifo); });
  write_file(fifo, "through the pipe");
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  // Devices: nodes of our own (as root), never the system's, which other
  // programs on this machine may be writing at the same time.
  if (::geteuid() == 0) {
    const std::string null = folder + "/null", full = folder + "/full";
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    write_file(null, "nothing");
    EXPECT_TRUE(S_ISCHR(mode_of(null)));
    EXPECT_EQ(message_of([&] { write_file(full, "x"); }), "cannot write " + full + ": No space left on device");
    EXPECT_TRUE(S_ISCHR(mode_of(full)));
  }
  // What /dev/stdout is: a link to the kernel's link to an open pipe.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string out = folder + "/stdout";
  fs::create_symlink("/proc/self/fd/" + std::to_string(pipe_fds[1]), out);
  write_file(out, "to standard output\n");
  ::close(pipe_fds[1]);
  EXPECT_EQ(test::read_file("/proc/self/fd/" + std::to_string(pipe_fds[0])), "to standard output\n");
  ::close(pipe_fds[0]);
  EXPECT_TRUE(fs::is_symlink(out));
  // Nothing was put beside them.
  const std::vector<std::string> made = ::geteuid() == 0 ? std::vector<std::string>{"fifo", "full", "null", "stdout"}
                                                          : std::vector<std::string>{"fifo", "stdout"};
  EXPECT_EQ(entries(folder), made);
}

TEST(OutputFile, FailuresSayWhyAndLeaveNoTemporary) {
  const std::string folder = test::fresh_folder();
  fs::create_directory(folder + "/dir");
  const struct {
    std::string path, message;
  } cases[] = {
      {folder + "/dir", "cannot write " + folder + "/dir: Is a directory"},
      {folder + "/missing/file", "cannot write " + folder + "/missing/file: No such file or directory"},
      {"", "cannot write \"\": no file name"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of([&] { write_file(c.path, "x"); }), c.message);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"dir"});
}

TEST(OutputFile, UncommittedStreamsLeaveTheOldFileAlone) {
  const std::string folder = test::fresh_folder();
  const std::string path = folder + "/log";
  write_file(path, "old");
  {
    OutputFile out(path);
    out.write("new, half");
    ASSERT_EQ(::write(out.fd(), " and more", 9), 9);
    EXPECT_EQ(entries(folder).size(), 2u);  // the file and its temporary
  }
  EXPECT_EQ(test::read_file(path), "old");
  EXPECT_EQ(entries(folder), std::vector<std::string>{"log"});
  OutputFile out(path);
  out.write("new");
  ASSERT_EQ(::write(out.fd(), " via fd", 7), 7);
  out.commit();
  EXPECT_EQ(test::read_file(path), "new via fd");
  EXPECT_THROW(out.write("late"), OutputError);
}

TEST(OutputFile, TemporariesCannotBeRedirectedOrBlocked) {
  const std::string folder = test::fresh_folder();
  const std::string victim = folder + "/victim";
  write_file(victim, "precious");
  // Another user's symlinks and stale files at the names a writer might use.
  fs::create_symlink(victim, folder + "/.out.part");
  fs::create_symlink(victim, folder + "/out.part");
  write_file(folder + "/.out.stale.part", "left by a killed run");
  write_file(folder + "/out", "mine");
  EXPECT_EQ(test::read_file(victim), "precious");
  EXPECT_EQ(test::read_file(folder + "/out"), "mine");
}

// The temporaries' names as a test fixes them: every byte of the n-th
// name drawn is n, so its twelve characters are the alphabet's n-th
// ("aaaaaaaaaaaa", then "bbbbbbbbbbbb"), or always the first.
unsigned char g_names_drawn = 0;
bool g_always_the_first = false;
void fixed_source(unsigned char* bytes, size_t count) {
  std::memset(bytes, g_always_the_first ? 0 : g_names_drawn, count);
  ++g_names_drawn;
}

struct FixedNames {
  explicit FixedNames(bool always_the_first = false) {
    g_names_drawn = 0;
    g_always_the_first = always_the_first;
    set_output_random_source(fixed_source);
  }
  ~FixedNames() { set_output_random_source(nullptr); }
  FixedNames(const FixedNames&) = delete;
  FixedNames& operator=(const FixedNames&) = delete;
  // The n-th temporary this process would use for `file`, from 0.
  static std::string name(const std::string& file, int n) {
    return "." + file + "." + std::to_string(::getpid()) + "." + std::string(12, static_cast<char>('a' + n)) + ".part";
  }
};

TEST(OutputFile, SomethingPlantedAtTheNextTemporarysExactNameIsNeverOpened) {
  const std::string folder = test::fresh_folder();
  const std::string victim = folder + "/victim", out = folder + "/out";
  const std::string first = FixedNames::name("out", 0), second = FixedNames::name("out", 1);
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a symlink to another file", [&](const std::string& at) { fs::create_symlink(victim, at); }},
      {"a dangling symlink", [&](const std::string& at) { fs::create_symlink(folder + "/created", at); }},
      {"a hard link to another file", [&](const std::string& at) { fs::create_hard_link(victim, at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directory(folder);
    write_file(victim, "precious");
    write_file(out, "old");
    FixedNames names;
    c.plant(folder + "/" + first);
    const auto save = [&] {
      // The writer draws the planted name, leaves it, and takes the next:
      // a file of its own.
      OutputFile file(out);
      EXPECT_EQ(g_names_drawn, 2);
      struct stat info {};
      EXPECT_EQ(::lstat((folder + "/" + second).c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_nlink, 1u);
      file.write("mine");
      file.commit();
    };
    EXPECT_EQ(message_of(save), "no message");
    EXPECT_EQ(test::read_file(out), "mine");
    EXPECT_EQ(test::read_file(victim), "precious");
    EXPECT_FALSE(fs::exists(folder + "/created"));
    EXPECT_EQ(entries(folder), (std::vector<std::string>{first, "out", "victim"}));
  }
  // Something at every name it could draw: the save is refused in one line
  // and the old file kept.
  FixedNames always(true);
  EXPECT_EQ(message_of([&] { write_file(out, "never"); }), "cannot write " + out + ": File exists");
  EXPECT_GT(g_names_drawn, 1) << "it tried again before giving up";
  EXPECT_EQ(test::read_file(out), "mine");
  EXPECT_EQ(test::read_file(victim), "precious");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{first, "out", "victim"}));
}

TEST(OutputFile, TwoWritersAtOnceBothSucceed) {
  const std::string folder = test::fresh_folder();
  const std::string path = folder + "/shared";
  const std::string a(100000, 'a'), b(100000, 'b');
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& bytes) {
    for (int i = 0; i < 40; ++i) try {
        write_file(path, bytes);
      } catch (const std::exception&) {
        ++failures;
      }
  };
  std::thread one(writer, a), two(writer, b);
  one.join();
  two.join();
  EXPECT_EQ(failures, 0);
  const std::string last = test::read_file(path);
  EXPECT_TRUE(last == a || last == b);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"shared"});
}

TEST(OutputFile, AKillDuringASaveLeavesTheOldFileOrTheNewOneWhole) {
  const std::string folder = test::fresh_folder();
  const std::string path = folder + "/saved";
  const size_t size = 1 << 20;
  write_file(path, std::string(size, 'A'));
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (char c = 'B';; c = c == 'Z' ? 'B' : static_cast<char>(c + 1)) write_file(path, std::string(size, c));
    }
    ::usleep(static_cast<useconds_t>(2000 + round * 1500));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = test::read_file(path);
    ASSERT_EQ(now.size(), size) << round;
    ASSERT_EQ(now.find_first_not_of(now[0]), std::string::npos) << round;
  }
  // The temporaries the kills left never block the next save, which
  // removes them.
  write_file(path, "after");
  EXPECT_EQ(test::read_file(path), "after");
  EXPECT_EQ(entries(folder), std::vector<std::string>{"saved"});
}

TEST(OutputFile, AReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user and back";
  const std::string folder = test::fresh_folder();
  const std::string path = folder + "/theirs";
  write_file(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 12345), 0);
  ::chmod(path.c_str(), 0640);
  fs::create_symlink("theirs", folder + "/link");
  for (const std::string& name : {path, folder + "/link"}) {
    SCOPED_TRACE(name);
    write_file(name, "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 12345u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(test::read_file(path), "new");
  }
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"link", "theirs"}));
}

// Runs `check` in a child process after `setup` (whose answer, when not
// empty, is why the test is skipped); the child's failures fail the test.
void in_child(const std::function<std::string()>& setup, const std::function<void()>& check) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    const std::string why = setup();
    if (!why.empty()) {
      [[maybe_unused]] const ssize_t n = ::write(report[1], why.data(), why.size());
      ::_exit(77);
    }
    check();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(report[1]);
  const std::string why = test::read_file("/proc/self/fd/" + std::to_string(report[0]));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << why;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks made in the child failed (above)";
}

// A save that the file system refuses part way: the old file is kept
// whole, the reason is the system's, one line, and nothing is left beside it.
void expect_refused_save(const std::string& folder, const std::string& reason) {
  const std::string path = folder + "/saved";
  const std::string big(1 << 20, 'n');
  EXPECT_EQ(message_of([&] { write_file(path, big); }), "cannot write " + path + ": " + reason);
  {
    // The streaming form too, a little at a time.
    OutputFile out(path);
    EXPECT_THROW(
        for (int i = 0; i < 1024; ++i) out.write(big.substr(0, 1024)), OutputError);
  }
  const std::string kept = test::read_file(path);
  EXPECT_TRUE(kept == "the old file") << "the old file was replaced by " << kept.size() << " bytes";
  EXPECT_EQ(entries(folder), std::vector<std::string>{"saved"});
  // The space the temporary took is given back: a small save succeeds.
  write_file(path, "small");
  EXPECT_EQ(test::read_file(path), "small");
}

TEST(OutputFile, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
  const std::string folder = test::fresh_folder();
  write_file(folder + "/saved", "the old file");
  in_child(
      [] {
        // As `ulimit -f 16` leaves a shell's programs, SIGXFSZ ignored so
        // that the write fails with EFBIG rather than killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::string("setrlimit: ") + std::strerror(errno);
      },
      [&] { expect_refused_save(folder, "File too large"); });
}

TEST(OutputFile, AFullFileSystemFailsTheSaveAndKeepsTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small tmpfs";
  const std::string folder = test::fresh_folder();
  in_child(
      [&]() -> std::string {
        // A mount of the child's own, gone with it.
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
          return std::string("mount --make-rprivate /: ") + std::strerror(errno);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
          return std::string("mount -t tmpfs: ") + std::strerror(errno);
        write_file(folder + "/saved", "the old file");
        return "";
      },
      [&] { expect_refused_save(folder, "No space left on device"); });
  EXPECT_TRUE(fs::is_empty(folder)) << "the tmpfs was the child's";
}

// A process id that no process has: a child's, after it has ended.
pid_t dead_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(OutputFile, TheNextSaveInAFolderRemovesOnlyTheTemporariesOfDeadWriters) {
  const std::string folder = test::fresh_folder();
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getppid());
  const std::string mine = std::to_string(::getpid());
  // A writer of our own that is still at work holds its temporary locked.
  const std::string held = ".out." + dead + ".heldheldheld.part";
  const struct {
    std::string name;
    bool stays;
    const char* why;
  } cases[] = {
      {".out." + dead + ".abcdefghijkl.part", false, "a dead writer's"},
      {".out." + dead + ".ABCDEFGHIJKL.part", false, "another of a dead writer's"},
      {".out." + alive + ".abcdefghijkl.part", true, "a live writer's"},
      {".out." + mine + ".abcdefghijkl.part", true, "this process's own"},
      {held, true, "locked by its writer"},
      {".other." + dead + ".abcdefghijkl.part", false, "a dead writer's of another name"},
      {".a.b.c." + dead + ".abcdefghijkl.part", false, "a dead writer's of a dotted name"},
      {"." + dead + ".abcdefghijkl.part", true, "no name"},
      {".out." + dead + "x.abcdefghijkl.part", true, "no process id"},
      {".out." + dead + ".abcdefghij-l.part", true, "not the writer's random characters"},
      {".out." + dead + ".short.part", true, "not a temporary's name"},
      {".out.abcdefghijkl.part", true, "no writer named"},
  };
  // Made as a killed writer leaves them, not through the writer (whose
  // every save would clean up).
  for (const auto& c : cases) std::ofstream(folder + "/" + c.name) << c.why;
  const int lock = ::open((folder + "/" + held).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // Another user's, as root can make it: never ours to remove.
  const std::string foreign = ".out." + dead + ".foreignforei.part";
  const bool root = ::geteuid() == 0;
  if (root) {
    std::ofstream(folder + "/" + foreign) << "another user's";
    ASSERT_EQ(::chown((folder + "/" + foreign).c_str(), 65534, 65534), 0);
  }
  write_file(folder + "/out", "saved");
  ::close(lock);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), c.stays) << c.why;
  if (root) {
    EXPECT_TRUE(fs::exists(folder + "/" + foreign));
  }
  EXPECT_EQ(test::read_file(folder + "/out"), "saved");
}

// Runs `check` as the user nobody in a child process (the test runs as
// root); its failures come back as the child's status.
void as_nobody(const std::function<void()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    check();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks made as nobody failed";
}

TEST(OutputFile, AFileThisUserMayNotWriteIsRefusedAsTheShellRefusesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  const std::string folder = test::fresh_folder();
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  // Root's file in nobody's own folder, and nobody's own read-only file.
  const std::string roots = folder + "/roots", readonly = folder + "/readonly";
  write_file(roots, "root's");
  write_file(readonly, "kept");
  ASSERT_EQ(::chown(readonly.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(readonly.c_str(), 0444), 0);
  fs::create_symlink("roots", folder + "/to-roots");
  as_nobody([&] {
    for (const std::string& path : {roots, readonly, folder + "/to-roots"})
      EXPECT_EQ(message_of([&] { write_file(path, "replaced"); }), "cannot write " + path + ": Permission denied");
    // Its own files it writes as ever.
    write_file(folder + "/mine", "mine");
  });
  EXPECT_EQ(test::read_file(roots), "root's");
  EXPECT_EQ(test::read_file(readonly), "kept");
  EXPECT_EQ(test::read_file(folder + "/mine"), "mine");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"mine", "readonly", "roots", "to-roots"}));
}

TEST(OutputFile, ADanglingLinkPlantedInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's link";
  const std::string folder = test::fresh_folder();
  const std::string shared = folder + "/tmp";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  // nobody's dangling link in the shared folder, to where root could be
  // made to create a file.
  const std::string dangling = shared + "/made.txt";
  as_nobody([&] { fs::create_symlink(folder + "/created-by-root", dangling); });
  // The dangling one: never followed (the kernel cannot judge a link to nothing).
  EXPECT_EQ(message_of([&] { write_file(dangling, "x"); }), "cannot write " + dangling + ": Permission denied");
  EXPECT_FALSE(fs::exists(folder + "/created-by-root"));
  // This user's own dangling link there is followed.
  fs::create_symlink(folder + "/created-by-me", shared + "/mine.txt");
  write_file(shared + "/mine.txt", "mine");
  EXPECT_EQ(test::read_file(folder + "/created-by-me"), "mine");
}

TEST(OutputFile, TheKernelsGuardAgainstPlantedLinksApplies) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant another user's link";
  const std::string folder = test::fresh_folder();
  const std::string shared = folder + "/tmp";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string precious = folder + "/precious";
  write_file(precious, "root's own");
  const std::string link = shared + "/dump.txt";
  as_nobody([&] { fs::create_symlink(precious, link); });
  // The one to root's file: the kernel's own guard, where it is on.
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int protected_symlinks = 0;
  setting >> protected_symlinks;
  if (protected_symlinks == 0) GTEST_SKIP() << "fs.protected_symlinks is 0 here: the kernel follows such links";
  EXPECT_EQ(message_of([&] { write_file(link, "x"); }), "cannot write " + link + ": Permission denied");
  EXPECT_EQ(test::read_file(precious), "root's own");
}

}  // namespace
}  // namespace cga
