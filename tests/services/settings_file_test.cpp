// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file's reader: what it takes, what it refuses and how it
// says so (one line naming the file, the line and the setting), and files
// that are no settings file at all (a FIFO, an endless device, 50 MB).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "runner/options.h"
#include "runner/settings.h"
#include "support/parse.h"
#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The temporary stream is closed at the end of the statement, so the text is on disk when the
// caller goes on. Earlier content is replaced, and binary mode keeps CRLF and odd bytes as given.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The options from `args` (a --config FILE among them), or the refusal.
using test::Parse;
using test::parse;

TEST(SettingsFile, EveryRefusalIsOneLineNamingTheFileTheLineAndTheSetting) {
  const std::string file = test::fresh_folder() + "/settings.toml";
  // `_` counts as `-` in a name, so run_for and run-for are one setting, and the second is refused
  // under its dashed form. A backslash followed by x1b is an unknown escape, while a raw 0x1b byte
  // makes the whole line no plain text; the message shows that byte as \x1b and replaces the
  // invalid 0xff by U+FFFD. Comments and blank lines count towards the line number.
  const struct {
    std::string text, message;  // message after "tumbrix: FILE:"
  } cases[] = {
      {"speed = 2\nspede = 3\n", "2: unknown setting 'spede'\n"},
      {"# mine\n\nspeed = \"fast\"\n", "3: speed: must be a number from 0.000001 to 1000000, not 'fast'\n"},
      {"speed = 2\nmute = true\nspeed = 3\n", "3: speed: set again (first on line 1)\n"},
      {"run_for = 1\nrun-for = 2\n", "2: run-for: set again (first on line 1)\n"},
      {"mute = yes\n", "1: mute: must be true or false, not 'yes'\n"},
      {"speed 2\n", "1: speed: '=' and a value must follow the name\n"},
      {"= 2\n", "1: not a setting: '= 2' (a setting is NAME = VALUE)\n"},
      {"speed =\n", "1: speed: no value\n"},
      {"out = \"/tmp\n", "1: out: the string has no closing \"\n"},
      {"out = \"\\q\"\n", "1: out: unknown escape \\q\n"},
      {"speed = 2 3\n", "1: speed: must be a number from 0.000001 to 1000000, not '2 3'\n"},
      {"[window]\nscale = 2\n", "1: '[window]': the settings file has no sections\n"},
      {"config = \"other.toml\"\n", "1: unknown setting 'config'\n"},
      {"manual-page = \"x\"\n", "1: unknown setting 'manual-page'\n"},
      {"frontend = \"paper\"\n", "1: frontend: paper not in {auto,window,terminal,headless,browser}\n"},
      {"dump-text = \"\"\n", "1: dump-text: must name a file, not ''\n"},
      {"speed = 2\nout = \"\\x1b\"\n", "2: out: unknown escape \\x\n"},
      {"speed = 2\nout = \"\x1b]2;X\x07\"\n", "2: not plain UTF-8 text: 'out = \"\\x1b]2;X\\x07\"'\n"},
      {"speed = 2 # fast\nmute = \xff\n", "2: not plain UTF-8 text: 'mute = \xEF\xBF\xBD'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(file, c.text);
    const Parse r = parse({"--config", file});
    // 2 is the status of a refusal; in the next test -1 means that the options were accepted.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.message, "tumbrix: " + file + ":" + c.message);
  }
}

TEST(SettingsFile, TheFormsOfAValueAndTheCommandLineWinning) {
  const std::string folder = test::fresh_folder();
  const std::string file = folder + "/settings.toml";
  // A byte-order mark, CRLF line ends, comments, both string forms, a
  // tab, and `_` for `-`.
  write(file, "\xEF\xBB\xBF# mine\r\nspeed = 2.5   # a comment\r\nmute = true\r\n\tscreenshot_shape = '4:3'\r\n"
              "out = \"" + folder + "\"\r\nrecord-fps = \"ha\\u006Cf\"\r\nexit-at-end = false\r\n");
  Parse r = parse({"--config", file});
  ASSERT_EQ(r.status, -1) << r.message;
  EXPECT_EQ(r.options.speed, 2.5);
  EXPECT_TRUE(r.options.mute);
  EXPECT_TRUE(r.options.screenshot_4x3);
  EXPECT_EQ(r.options.out_dir, folder);
  EXPECT_EQ(r.options.record_fps, "half");
  EXPECT_FALSE(r.options.exit_at_end);
  // The command line wins, even over a value that would be refused.
  write(file, "speed = \"fast\"\nmute = true\n");
  // speed = "fast" is refused in the test above when it stands alone. Here --speed replaces it
  // before it can be judged, and mute from the same file still applies.
  r = parse({"--config", file, "--speed", "3"});
  ASSERT_EQ(r.status, -1) << r.message;
  EXPECT_EQ(r.options.speed, 3.0);
  EXPECT_TRUE(r.options.mute);
}

std::string binary_dir() {
  // Without the variable the program is looked for under the current folder.
  const char* dir = std::getenv("CGA_BINARY_DIR");
  return dir != nullptr ? dir : ".";
}

// The status is the exit code, or 1000 plus the signal's number if a signal ended the program. 126
// means that the user could not be changed and 127 that the program could not be started.
struct Ran {
  int status = -1;  // -1: still running at the deadline (then killed)
  std::string err;
};

// glyphex, headless for a moment, with XDG_CONFIG_HOME=`config_home`, as
// `uid` when given (the test runs as root).
Ran run_glyphex(const std::string& config_home, const std::vector<std::string>& args, uid_t uid = 0) {
  // The path is made before the fork, so parent and child agree on it.
  const std::string err = test::fresh_folder() + "/err.txt";
  const pid_t pid = ::fork();
  // The child must end in execv or _exit: returning would run the rest of the tests twice, and
  // exit would flush buffers copied from the parent.
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    // Opened before the user changes, since the other user may have no right to create a file in
    // this folder. The open descriptor stays usable afterwards.
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(fd, STDERR_FILENO);
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    std::vector<std::string> all = {binary_dir() + "/bin/glyphex", "--frontend", "headless", "--run-for", "0.1",
                                    "--dump-text", "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so nothing may be added to that vector from here on.
    // execv needs the closing null pointer.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Ran out;
  // A program that blocks, for instance while opening a FIFO without a writer, would otherwise
  // hang the whole test run.
  const auto end = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 at once while the child still runs, so the loop can watch the deadline.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      break;
    }
    // The second waitpid blocks until the killed child is collected, so no zombie stays behind.
    // out.status keeps its -1, which matches no expected status.
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  // Read after the child has ended, when its messages are complete.
  out.err = test::read_file(err);
  return out;
}

TEST(SettingsFile, WhatIsNoSettingsFileIsRefusedUnreadAndAtOnce) {
  const std::string home = test::fresh_folder();
  // The default file is cga-programs/settings.toml under XDG_CONFIG_HOME, which run_glyphex sets
  // to `home`.
  fs::create_directories(home + "/cga-programs");
  const std::string file = home + "/cga-programs/settings.toml";
  const std::string big = home + "/big.toml";
  ::truncate(big.c_str(), 0);
  write(big, "speed = 2\n");
  // Growing the file by truncate adds zero bytes without writing 50 MiB. Its first line is a valid
  // setting, so the size is what must refuse it.
  ASSERT_EQ(::truncate(big.c_str(), 50 << 20), 0);
  const std::string fifo = home + "/fifo.toml";
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    // Run inside the loop, just before the program starts. The --config cases make nothing, so no
    // default file exists for them.
    std::function<void()> make;  // the default file
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"the default file a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, {},
       file + ": not a regular file, so not read as the settings file"},
      {"the default file a link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }, {},
       file + ": not a regular file, so not read as the settings file"},
      {"the default file a folder", [&] { fs::create_directory(file); }, {},
       file + ": not a regular file, so not read as the settings file"},
      {"--config naming a FIFO", [] {}, {"--config", fifo}, fifo + ": not a regular file, so not read as the settings file"},
      {"--config naming an endless device", [] {}, {"--config", "/dev/zero"},
       "/dev/zero: not a regular file, so not read as the settings file"},
      {"--config naming 50 MB", [] {}, {"--config", big}, big + ": the settings file is larger than 1 MiB"},
      {"--config naming nothing", [] {}, {"--config", home + "/none.toml"}, home + "/none.toml: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's file has to go first, or mkfifo and create_symlink would fail on the
    // existing name. remove_all takes away a link itself, not the device it points to.
    fs::remove_all(file);
    c.make();
    const Ran r = run_glyphex(home, c.args);
    EXPECT_EQ(r.status, 2);
    // The whole of stderr is compared, so a second line or an extra warning fails as well.
    EXPECT_EQ(r.err, "glyphex: " + c.message + "\n");
  }
  // The refusal must leave the named FIFO in place.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(SettingsFile, AnUnreadableDefaultFileIsAWarningAndTheRunGoesOn) {
  // Changing the user takes root, and root could read the file whatever its mode.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user who may not read the file";
  const std::string home = test::fresh_folder();
  fs::create_directories(home + "/cga-programs");
  const std::string file = home + "/cga-programs/settings.toml";
  write(file, "speed = 2\n");
  ::chmod(file.c_str(), 0600);
  // Both folders are opened to everybody so that the other user can reach the file, and its own
  // mode 0600 is what denies the reading.
  fs::permissions(home, fs::perms::all);
  fs::permissions(home + "/cga-programs", fs::perms::all);
  const Ran r = run_glyphex(home, {}, 65534);
  // Not the 2 of a refusal: the unreadable default file did not stop the run.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "glyphex: " + file + ": Permission denied; the settings file is not read\n");
  // Named with --config, it is refused.
  const Ran named = run_glyphex(home, {"--config", file}, 65534);
  EXPECT_EQ(named.status, 2);
  EXPECT_EQ(named.err, "glyphex: " + file + ": Permission denied\n");
}

// The reader alone, on the limits it must keep whatever it is given.
TEST(SettingsFile, TheReaderKeepsItsLimits) {
  // One byte above the limit is refused although the text is a single comment; the next line shows
  // that exactly the limit is accepted and gives no settings.
  EXPECT_THROW(parse_settings(std::string(kSettingsLimit + 1, '#'), "big"), SettingsError);
  EXPECT_EQ(parse_settings(std::string(kSettingsLimit, '#'), "full").size(), 0u);
  // The length of 10 takes in the NUL after the nine characters of the setting; without it the
  // string would end before the NUL.
  EXPECT_THROW(parse_settings(std::string("speed = 2\0", 10), "nul"), SettingsError);
  const auto settings = parse_settings("a = 1\nb = 'x#y' # c\n", "s");
  ASSERT_EQ(settings.size(), 2u);
  // The # inside the quotes is part of the value, while the one after them begins a comment. The
  // quotes themselves are dropped.
  EXPECT_EQ(settings[1].value, "x#y");
  EXPECT_EQ(settings[1].line, 2);
}

}  // namespace
}  // namespace cga
