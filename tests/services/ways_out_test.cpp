// SPDX-License-Identifier: GPL-2.0-or-later
// The ways out of a run, in processes of their own: the programs' standard
// output behind every kind of descriptor, and stop signals at every moment
// (running, waiting for a text, waiting for a FIFO's reader).
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/run.h"

namespace cga {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string binary_dir() {
  const char* dir = std::getenv("CGA_BINARY_DIR");
  return dir != nullptr ? dir : ".";
}
std::string program_path(const std::string& name) { return binary_dir() + "/bin/" + name; }
std::string stoptest() { return binary_dir() + "/tests/stoptest"; }

struct Spawn {
  std::vector<std::string> argv;
  std::vector<std::string> env = {};  // NAME=VALUE added
  int out = -1;                       // standard output: this descriptor, or -2 closed, or a file
  std::string err_file = {};          // standard error to this file
  std::vector<int> ignored = {};      // signals ignored from the start
  rlim_t file_size_limit = RLIM_INFINITY;  // as `ulimit -f` sets it, in bytes
};

pid_t spawn(const Spawn& s) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const std::string& e : s.env) ::putenv(const_cast<char*>(e.c_str()));
  for (int signal_number : s.ignored) ::signal(signal_number, SIG_IGN);
  if (s.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{s.file_size_limit, s.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (!s.err_file.empty()) {
    const int err = ::open(s.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(err, STDERR_FILENO);
  }
  if (s.out >= 0) ::dup2(s.out, STDOUT_FILENO);
  if (s.out == -2) ::close(STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : s.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The exit status, 1000 + N for death by signal N, or -1 when it did not
// end within the deadline (then it is killed).
int wait_exit(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
}

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<std::string> temporaries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".part") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
  return v;
}

// --- standard output ---------------------------------------------------

// What glyphex shows after a second, as a dump to a file writes it.
std::string glyphex_screen() {
  static const std::string screen = [] {
    const std::string file = test::fresh_folder() + "/screen.txt";
    Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "1", "--dump-text", file}};
    EXPECT_EQ(wait_exit(spawn(s), 60s), 3);
    return test::read_file(file);
  }();
  return screen;
}

// Runs glyphex for a second with `dumps`, its standard output on log.txt
// as a shell opens it: for `>>` (O_APPEND) after a line HELLO already
// there, or for `>` (O_TRUNC) after `echo HELLO` wrote through the same
// descriptor. What glyphex writes must follow HELLO: the screen, then the
// state when `state`, and the file must still be the shell's.
void expect_written_after_hello(const std::string& folder, int flags, const std::vector<std::string>& dumps,
                                bool state) {
  const std::string screen = glyphex_screen();
  const std::string log = folder + "/log.txt";
  std::ofstream(log) << "HELLO\n";
  const int fd = ::open(log.c_str(), O_WRONLY | flags);
  ASSERT_GE(fd, 0);
  if (flags == O_TRUNC) {
    ASSERT_EQ(::write(fd, "HELLO\n", 6), 6);
  }
  Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "1"}};
  s.argv.insert(s.argv.end(), dumps.begin(), dumps.end());
  s.out = fd;
  s.err_file = folder + "/err.txt";
  EXPECT_EQ(wait_exit(spawn(s), 60s), 3) << test::read_file(s.err_file);
  ::close(fd);
  const std::string got = test::read_file(log);
  ASSERT_EQ(got.substr(0, 6 + screen.size()), "HELLO\n" + screen);
  if (state) {
    const auto json = nlohmann::json::parse(got.substr(6 + screen.size()));
    EXPECT_NEAR(json["machine_time"].get<double>(), 1.0, 0.01);
  } else {
    EXPECT_EQ(got.size(), 6 + screen.size());
  }
  EXPECT_EQ(test::read_file(s.err_file), "");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log))) << "the file behind standard output was replaced";
}

// Runs glyphex for a second with `dumps`, its standard output a pipe or a
// socket: its exit status, what came out of the stream, its standard error.
struct StreamRun {
  int status = -1;
  std::string out, err;
};
StreamRun glyphex_onto_stream(bool socket, const std::vector<std::string>& dumps, const std::string& folder) {
  StreamRun run;
  int ends[2];
  if ((socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends)) != 0) {
    ADD_FAILURE() << "no " << (socket ? "socket" : "pipe");
    return run;
  }
  Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "1"}};
  s.argv.insert(s.argv.end(), dumps.begin(), dumps.end());
  s.out = ends[1];
  s.err_file = folder + "/err.txt";
  const pid_t pid = spawn(s);
  ::close(ends[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  run.status = wait_exit(pid, 60s);
  run.err = test::read_file(s.err_file);
  return run;
}

TEST(StandardOutput, AFileBehindItIsAddedToWhereTheShellLeftIt) {
  const std::string screen = glyphex_screen();
  ASSERT_NE(screen.find("1"), std::string::npos);
  const std::string folder = test::fresh_folder();
  const struct {
    const char* shell;   // what the row stands for
    int flags;           // how the shell opened the file
    std::vector<std::string> dumps;
    bool state;          // the state after the screen
  } cases[] = {
      {"prog --dump-text /dev/stdout >> log", O_APPEND, {"--dump-text", "/dev/stdout"}, false},
      {"prog --dump-text /dev/fd/1 >> log", O_APPEND, {"--dump-text", "/dev/fd/1"}, false},
      {"(echo HELLO; prog --dump-text /dev/stdout) > f", O_TRUNC, {"--dump-text", "/dev/stdout"}, false},
      {"(echo HELLO; prog --dump-text /proc/self/fd/1) > f", O_TRUNC, {"--dump-text", "/proc/self/fd/1"}, false},
      {"two dumps to standard output >> log", O_APPEND, {"--dump-text", "/dev/stdout", "--dump-state", "/dev/fd/1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    expect_written_after_hello(folder, c.flags, c.dumps, c.state);
  }
}

// Standard output found by what the kernel opens, not by the path's words:
// a link of the user's own to it, through a linked folder, by a name with
// `..` in it, or the very file the shell opened. Behind `>>` and `>`, and
// on a pipe and a socket for comparison (those as they are).
TEST(StandardOutput, APathThatLeadsToItIsWrittenThroughIt) {
  // As every Linux /dev has it (a chroot's /dev made by hand may not).
  std::error_code no_link;
  ASSERT_EQ(fs::read_symlink("/dev/stdout", no_link), "/proc/self/fd/1") << "this system's /dev has no link stdout";
  const std::string screen = glyphex_screen();
  const std::string folder = test::fresh_folder();
  const std::string log = folder + "/log.txt";
  for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
           {"out.txt", "/dev/stdout"},
           {"fd1", "/dev/fd/1"},
           {"self1", "/proc/self/fd/1"},
           {"chain", folder + "/out.txt"},      // a link to a link
           {"relative", "out.txt"},              // a link by a relative name
           {"fds", "/dev/fd"}}) {               // a folder: fds/1
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + link).c_str()), 0) << link;
  }
  const struct {
    const char* what;
    std::vector<std::string> dumps;
    bool state;  // a state dump after the text
  } paths[] = {
      {"a link to /dev/stdout", {"--dump-text", folder + "/out.txt"}, false},
      {"a link to /dev/fd/1", {"--dump-text", folder + "/fd1"}, false},
      {"a link to /proc/self/fd/1", {"--dump-text", folder + "/self1"}, false},
      {"a link to a link", {"--dump-text", folder + "/chain"}, false},
      {"a relative link", {"--dump-text", folder + "/relative"}, false},
      {"a linked folder of descriptors", {"--dump-text", folder + "/fds/1"}, false},
      {"a name with ..", {"--dump-text", "/proc/self/fd/../fd/1"}, false},
      {"two links, one after the other", {"--dump-text", folder + "/out.txt", "--dump-state", folder + "/fd1"}, true},
  };
  for (const auto& p : paths) {
    for (const int flags : {O_APPEND, O_TRUNC}) {
      SCOPED_TRACE(std::string(p.what) + (flags == O_APPEND ? " >> log" : " > log"));
      expect_written_after_hello(folder, flags, p.dumps, p.state);
    }
    for (const bool socket : {true, false}) {
      SCOPED_TRACE(std::string(p.what) + (socket ? " on a socket" : " on a pipe"));
      const StreamRun run = glyphex_onto_stream(socket, p.dumps, folder);
      EXPECT_EQ(run.status, 3) << run.err;
      EXPECT_EQ(run.out.substr(0, screen.size()), screen);
      if (!p.state) {
        EXPECT_EQ(run.out.size(), screen.size());
      }
      EXPECT_EQ(run.err, "");
    }
  }
  // The very file that the shell opened, named: written through standard
  // output too, rather than replaced under it (the shell's later writes
  // would go to a file no longer there).
  for (const int flags : {O_APPEND, O_TRUNC}) {
    SCOPED_TRACE(flags == O_APPEND ? "prog --dump-text log >> log" : "(echo HELLO; prog --dump-text log) > log");
    std::ofstream(log) << "HELLO\n";
    const int fd = ::open(log.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    if (flags == O_TRUNC) {
      ASSERT_EQ(::write(fd, "HELLO\n", 6), 6);
    }
    Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "1", "--dump-text", log}};
    s.out = fd;
    s.err_file = folder + "/err.txt";
    EXPECT_EQ(wait_exit(spawn(s), 60s), 3) << test::read_file(s.err_file);
    ASSERT_EQ(::write(fd, "BYE\n", 4), 4);  // the shell's next line, to the same file
    ::close(fd);
    EXPECT_EQ(test::read_file(log), "HELLO\n" + screen + "BYE\n");
  }
}

TEST(StandardOutput, ASocketOrAPipeBehindItIsWrittenAsItIs) {
  const std::string screen = glyphex_screen();
  const std::string folder = test::fresh_folder();
  for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    for (const bool socket : {true, false}) {
      SCOPED_TRACE(std::string(path) + (socket ? " on a socket" : " on a pipe"));
      const StreamRun run = glyphex_onto_stream(socket, {"--dump-text", path}, folder);
      EXPECT_EQ(run.status, 3) << run.err;
      EXPECT_EQ(run.out, screen);
      EXPECT_EQ(run.err, "");
    }
  }
}

// What a run writes on its standard output (a pipe), with its exit status.
std::pair<std::string, int> output_of(Spawn s) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  s.out = ends[1];
  const pid_t pid = spawn(s);
  ::close(ends[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  return {got, wait_exit(pid, 60s)};
}

TEST(StandardOutput, AHeadlessRunWithoutADumpPrintsTheScreensTextAsTheDumpWritesIt) {
  const struct {
    const char* program;
    const char* run_for;
    std::string keys;     // a key script, if any
    std::string shown;    // a text of the last screen
  } cases[] = {
      {"glyphex", "3", "", "GLYPHEX DEMO"},  // 80 columns
      {"tumbrix", "20", "wait-text \"<Q> to quit\"\nkey SPACE\nkey SPACE\nwait-text \"Score: 10 \"\n",
       "Score: 10 "},                                 // 40 columns, a game under way
      {"plont", "3", "", "Plonted into Screen 2"},   // read from a graphics screen
      {"hushlok", "5", "wait-text \"Enter some text\"\ntype \"Hello\"\n", "Hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string folder = test::fresh_folder();
    std::vector<std::string> argv = {program_path(c.program), "--frontend", "headless", "--run-for", c.run_for};
    if (!c.keys.empty()) {
      std::ofstream(folder + "/keys.txt") << c.keys;
      argv.insert(argv.end(), {"--keys", folder + "/keys.txt"});
    }
    auto with = [&](const std::vector<std::string>& more) {
      std::vector<std::string> all = argv;
      all.insert(all.end(), more.begin(), more.end());
      return Spawn{all, {}, -1, folder + "/err.txt"};
    };
    // The dump, to a file: what the run without a dump must print.
    const auto [nothing, dumped] = output_of(with({"--dump-text", folder + "/screen.txt"}));
    EXPECT_EQ(dumped, 3) << test::read_file(folder + "/err.txt");
    EXPECT_EQ(nothing, "") << "a dump was asked for: nothing else is printed";
    const std::string screen = test::read_file(folder + "/screen.txt");
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    const auto [printed, status] = output_of(with({}));
    EXPECT_EQ(status, 3) << test::read_file(folder + "/err.txt");
    EXPECT_EQ(printed, screen);
    EXPECT_EQ(test::read_file(folder + "/err.txt"), "");
    // Any other output is a dump too: then the screen is not printed.
    const auto [after_state, state_status] = output_of(with({"--dump-state", folder + "/state.json"}));
    EXPECT_EQ(state_status, 3);
    EXPECT_EQ(after_state, "");
  }
}

TEST(StandardOutput, AReaderThatHasGoneOrAClosedOutputIsOneLineAndStatusOne) {
  const std::string folder = test::fresh_folder();
  const struct {
    const char* shell;
    bool closed;  // else a pipe whose reader has gone (| head -c0)
    std::vector<std::string> dumps;
    std::string message;
  } cases[] = {
      {"prog | head -c0", false, {}, "glyphex: cannot write the screen's text to standard output: Broken pipe\n"},
      {"prog >&-", true, {}, "glyphex: cannot write the screen's text to standard output: Bad file descriptor\n"},
      {"prog --dump-text /dev/stdout | head -c0", false, {"--dump-text", "/dev/stdout"},
       "glyphex: cannot write /dev/stdout: Broken pipe\n"},
      {"prog --dump-text /dev/stdout >&-", true, {"--dump-text", "/dev/stdout"},
       "glyphex: cannot write /dev/stdout: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "1"}};
    s.argv.insert(s.argv.end(), c.dumps.begin(), c.dumps.end());
    s.out = c.closed ? -2 : ends[1];
    s.err_file = folder + "/err.txt";
    const int status = wait_exit(spawn(s), 60s);
    ::close(ends[1]);
    // A dump refused before the run is a usage error; the screen's text lost at the end a failure.
    EXPECT_EQ(status, c.dumps.empty() || !c.closed ? 1 : 2);
    EXPECT_EQ(test::read_file(s.err_file), c.message);
  }
}

// --- stop signals ------------------------------------------------------

struct Outputs {
  std::string folder;
  bool recording = true;
  std::vector<std::string> args() const {
    std::vector<std::string> out = {"--dump-text", folder + "/screen.txt", "--dump-memory", folder + "/memory.bin",
                                    "--dump-state", folder + "/state.json", "--screenshot", folder + "/shot.png",
                                    "--tones", folder + "/tones.txt", "--wav", folder + "/sound.wav"};
    if (recording) out.insert(out.end(), {"--record", folder + "/run.gif"});
    return out;
  }
  // Every file whole.
  void expect_whole() const {
    EXPECT_NE(test::read_file(folder + "/screen.txt").find("Running until stopped"), std::string::npos);
    EXPECT_EQ(test::read_file(folder + "/memory.bin").size(), 16384u);
    const auto state = nlohmann::json::parse(test::read_file(folder + "/state.json"));
    EXPECT_EQ(state["ended"], false);
    EXPECT_GT(state["machine_time"].get<double>(), 0.0);
    EXPECT_EQ(test::read_file(folder + "/shot.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_NE(test::read_file(folder + "/tones.txt").find(" 440 "), std::string::npos);
    const std::string wav = test::read_file(folder + "/sound.wav");
    ASSERT_GT(wav.size(), 80u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8) << "the sizes are written at the end";
    EXPECT_EQ(le32(wav, 76), wav.size() - 80);
    // At least the machine time the run reached (the run-for below it).
    EXPECT_GE(static_cast<double>(wav.size() - 80) / 2 / 44100, state["machine_time"].get<double>() - 0.01);
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
    if (!recording) return;
    const std::string gif = test::read_file(folder + "/run.gif");
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.back(), '\x3b') << "the trailer: the recording is finished";
  }
};

TEST(Signals, EveryStopSignalEndsTheRunWithEveryOutputWhole) {
  const struct {
    const char* what;
    std::string script;
  } scripts[] = {
      {"no key script", ""},
      {"a wait-text that is never met", "wait-text \"Never shown\"\n"},
      {"a long wait", "wait 100000\nkey a\n"},
  };
  struct Case {
    int signal_number;
    size_t script;
    bool recording;
  };
  std::vector<Case> cases;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    for (size_t script = 0; script < std::size(scripts); ++script)
      for (const bool recording : {false, true}) cases.push_back({signal_number, script, recording});
  for (const Case& c : cases) {
    const auto& script = scripts[c.script];
    SCOPED_TRACE(std::string(sigabbrev_np(c.signal_number)) + ", " + script.what + (c.recording ? ", recording" : ""));
    Outputs outputs{test::fresh_folder(), c.recording};
    const std::string keys = outputs.folder + "/keys.txt";
    std::ofstream(keys) << script.script;
    Spawn s{{stoptest(), "--frontend", "headless", "--run-for", "100000"}};
    if (!script.script.empty()) s.argv.insert(s.argv.end(), {"--keys", keys});
    for (const std::string& a : outputs.args()) s.argv.push_back(a);
    const std::string started = outputs.folder + "/started";
    s.env = {"CGA_STOPTEST_STARTED=" + started};
    s.err_file = outputs.folder + "/err.log";
    const pid_t pid = spawn(s);
    ASSERT_TRUE(wait_for([&] { return fs::exists(started); }, 60s));
    std::this_thread::sleep_for(100ms);
    ::kill(pid, c.signal_number);
    EXPECT_EQ(wait_exit(pid, 60s), 128 + c.signal_number);
    EXPECT_EQ(test::read_file(s.err_file), "");
    outputs.expect_whole();
  }
}

TEST(Signals, ASignalWhileTheOutputsAreWrittenLeavesThemWhole) {
  // 2000 seconds of machine time pass at once; the WAV file's silence up to
  // the end (176 MB) is written as the run finishes, and the signal comes
  // while it is.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    const std::string folder = test::fresh_folder();
    Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "2000", "--wav", folder + "/sound.wav",
             "--dump-state", folder + "/state.json"}};
    s.err_file = folder + "/err.log";
    const pid_t pid = spawn(s);
    ASSERT_TRUE(wait_for(
        [&] {
          std::error_code gone;  // renamed meanwhile
          for (const std::string& name : temporaries(folder))
            if (fs::file_size(folder + "/" + name, gone) > (1u << 20) && !gone) return true;
          return false;
        },
        60s));
    ::kill(pid, signal_number);
    EXPECT_EQ(wait_exit(pid, 60s), 128 + signal_number);
    EXPECT_EQ(test::read_file(s.err_file), "");
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
    const std::string wav = test::read_file(folder + "/sound.wav");
    ASSERT_GT(wav.size(), 80u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_NEAR(static_cast<double>(wav.size() - 80) / 2 / 44100, 2000.0, 0.01) << "the whole run's sound";
    EXPECT_NEAR(nlohmann::json::parse(test::read_file(folder + "/state.json"))["machine_time"].get<double>(), 2000.0, 0.01);
    fs::remove_all(folder);
  }
}

TEST(Signals, ASignalEndsTheWaitForAFifosReader) {
  for (const char* option : {"--record", "--dump-text", "--wav"}) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(option) + ", " + sigabbrev_np(signal_number));
      const std::string folder = test::fresh_folder();
      const std::string fifo = folder + "/fifo.gif";
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      // Besides the FIFO, a file; its temporary is removed.
      Spawn s{{stoptest(), "--frontend", "headless", "--run-for", "100000", "--dump-state", folder + "/state.json",
               option, fifo}};
      s.err_file = folder + "/err.log";
      const pid_t pid = spawn(s);
      std::this_thread::sleep_for(500ms);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "waiting for a reader";
      ::kill(pid, signal_number);
      EXPECT_EQ(wait_exit(pid, 30s), 128 + signal_number) << "ended by the signal, not only by SIGKILL";
      EXPECT_EQ(test::read_file(s.err_file),
                "stoptest: cannot write " + fifo + ": stopped by SIG" + sigabbrev_np(signal_number) +
                    " while waiting for a reader\n");
      EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(folder + "/state.json")) << "nothing ran, so nothing is written";
      EXPECT_TRUE(fs::is_fifo(fifo));
    }
  }
}

TEST(Signals, ASignalLetsGoOfAFifoWhoseReaderHasStoppedReading) {
  // The first stop signal ends the run; any further one, whenever it comes,
  // lets go of a write that the reader holds. A run that ended by itself is
  // let go of by the first.
  struct Case {
    int first;
    int second;  // 0: the run ends by itself, and `first` comes once it is held
    bool together;  // both sent at once, before the finish can begin
  };
  for (const Case& c : {Case{SIGINT, SIGINT, false}, Case{SIGTERM, SIGTERM, false}, Case{SIGHUP, SIGHUP, false},
                        Case{SIGINT, SIGTERM, true}, Case{SIGHUP, SIGINT, true}, Case{SIGINT, 0, false},
                        Case{SIGTERM, 0, false}}) {
    SCOPED_TRACE(std::string(sigabbrev_np(c.first)) + (c.second == 0 ? " once held, the run over"
                                                       : c.together ? std::string(" with ") + sigabbrev_np(c.second)
                                                                    : std::string(" then ") + sigabbrev_np(c.second)));
    const std::string folder = test::fresh_folder();
    const std::string fifo = folder + "/sound.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that opens the FIFO and never reads: the WAV file's silence,
    // written as the run finishes, fills the pipe, and the write waits.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    const auto held = [&] {
      int queued = 0;
      // Full but for less than a page (a short write can leave a page part-used).
      return ::ioctl(reader, FIONREAD, &queued) == 0 && queued > capacity - 4096;
    };
    Spawn s{{stoptest(), "--frontend", "headless", "--run-for", c.second == 0 ? "20" : "100000", "--wav", fifo,
             "--dump-state", folder + "/state.json"},
            {"CGA_STOPTEST_RUN_LONG=" + folder + "/run-long"}};
    s.err_file = folder + "/err.log";
    const pid_t pid = spawn(s);
    if (c.second != 0) {
      ASSERT_TRUE(wait_for([&] { return fs::exists(folder + "/run-long"); }, 60s));
      ::kill(pid, c.first);
      if (c.together) ::kill(pid, c.second);
    }
    if (!c.together) {
      ASSERT_TRUE(wait_for(held, 60s)) << "the pipe filled";
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "waiting for the reader to read";
      ::kill(pid, c.second == 0 ? c.first : c.second);
    }
    const int status = wait_exit(pid, 60s);
    ::close(reader);
    // Two signals pending at once are taken in the kernel's order: the run
    // ends on whichever came first to the handler.
    const int ended_on = c.together && status == 128 + c.second ? c.second : c.first;
    EXPECT_EQ(status, 128 + ended_on);
    EXPECT_EQ(test::read_file(s.err_file), "stoptest: cannot write " + fifo + ": stopped by SIG" +
                                               sigabbrev_np(ended_on) + " while its reader was not reading\n");
    EXPECT_EQ(nlohmann::json::parse(test::read_file(folder + "/state.json"))["ended"], false) << "the other outputs are written";
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
    fs::remove_all(folder);
  }
}

TEST(Signals, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string folder = test::fresh_folder();
  const std::string started = folder + "/started";
  Spawn s{{stoptest(), "--frontend", "headless", "--run-for", "100000", "--dump-text", folder + "/screen.txt"}};
  s.env = {"CGA_STOPTEST_STARTED=" + started};
  s.ignored = {SIGHUP, SIGINT};
  s.err_file = folder + "/err.log";
  const pid_t pid = spawn(s);
  ASSERT_TRUE(wait_for([&] { return fs::exists(started); }, 60s));
  ::kill(pid, SIGHUP);
  ::kill(pid, SIGINT);
  std::this_thread::sleep_for(500ms);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "still running after SIGHUP and SIGINT (nohup)";
  ::kill(pid, SIGTERM);
  EXPECT_EQ(wait_exit(pid, 60s), 128 + SIGTERM);
  EXPECT_NE(test::read_file(folder + "/screen.txt").find("Running until stopped"), std::string::npos);
}

// --- in the terminal ----------------------------------------------------

// A run in a pseudo-terminal of the test's own; its output is read (and
// kept) as it comes.
struct TerminalRun {
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  // `unprivileged`: run as nobody when the tests run as root.
  explicit TerminalRun(const std::vector<std::string>& args, bool unprivileged = false) {
    struct winsize size {};
    size.ws_row = 30;
    size.ws_col = 100;
    pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(test::kUnprivilegedId) != 0 || ::setuid(test::kUnprivilegedId) != 0))
        ::_exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (master >= 0) ::close(master);
  }
  // Reads what the program writes until `text` has shown (or the deadline).
  bool shows(const std::string& text, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return seen.find(text) != std::string::npos;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Keeps reading until the program has ended, so that it never blocks on
  // a full terminal; its exit status as wait_exit gives it.
  int finish(std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buffer[4096];
        if (::read(master, buffer, sizeof buffer) > 0) continue;
      }
    }
  }
};

TEST(Signals, InTheTerminalASignalEndsAPendingWaitTextWithItsOwnStatus) {
  if (!fs::exists(binary_dir() + "/lib/cga-programs/terminal.so")) GTEST_SKIP() << "no terminal front-end in this build";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    const std::string folder = test::fresh_folder();
    const std::string keys = folder + "/keys.txt";
    std::ofstream(keys) << "wait-text \"Never shown\"\n";
    TerminalRun run({stoptest(), "--frontend", "terminal", "--keys", keys, "--dump-text", folder + "/screen.txt"});
    ASSERT_TRUE(run.shows("Running until stopped", 60s)) << run.seen;
    ::kill(run.pid, signal_number);
    EXPECT_EQ(run.finish(60s), 128 + signal_number);
    EXPECT_NE(test::read_file(folder + "/screen.txt").find("Running until stopped"), std::string::npos);
    EXPECT_EQ(run.seen.find("wait-text"), std::string::npos) << run.seen;
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
  }
}

TEST(Outputs, ARecordingThatCanNeverBeWrittenIsRefusedBeforeTheTerminalIsTaken) {
  if (!fs::exists(binary_dir() + "/lib/cga-programs/terminal.so")) GTEST_SKIP() << "no terminal front-end in this build";
  const std::string folder = test::fresh_folder();
  // A read-only folder, written by its owner: nobody when the tests run as
  // root, who writes any folder.
  fs::create_directory(folder + "/locked");
  test::give_to_unprivileged(folder + "/locked");
  ::chmod((folder + "/locked").c_str(), 0555);
  struct Row {
    std::vector<std::string> option;
    std::string message;
    bool unprivileged = false;
  };
  std::vector<Row> rows = {
      {{"--record", folder + "/missing/x.mp4"}, "cannot write " + folder + "/missing/x.mp4: No such file or directory"},
      {{"--record", folder + "/missing/x.gif"}, "cannot write " + folder + "/missing/x.gif: No such file or directory"},
      {{"--dump-state", folder + "/missing/state.json"},
       "cannot write " + folder + "/missing/state.json: No such file or directory"},
      {{"--wav", folder + "/missing/sound.wav"}, "cannot write " + folder + "/missing/sound.wav: No such file or directory"},
  };
  rows.push_back({{"--record", folder + "/locked/x.mkv"}, "cannot write " + folder + "/locked/x.mkv: Permission denied", true});
  rows.push_back({{"--dump-text", folder + "/locked/screen.txt"},
                  "cannot write " + folder + "/locked/screen.txt: Permission denied", true});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option[0] + " " + row.option[1]);
    std::vector<std::string> args = {stoptest(), "--frontend", "terminal"};
    args.insert(args.end(), row.option.begin(), row.option.end());
    TerminalRun run(args, row.unprivileged);
    EXPECT_TRUE(run.shows(row.message, 60s)) << run.seen;
    EXPECT_EQ(run.finish(60s), 2);
    EXPECT_EQ(run.seen.find("Running until stopped"), std::string::npos) << "the program never ran";
    EXPECT_EQ(run.seen.find("\x1b["), std::string::npos) << "the terminal was never taken: " << run.seen;
  }
  EXPECT_FALSE(fs::exists(folder + "/missing"));
  EXPECT_TRUE(fs::is_empty(folder + "/locked"));
}

TEST(Outputs, AFileSizeLimitFailsEachSaveInOneLineAndKeepsItsOldFile) {
  // As `trap '' XFSZ; ulimit -f 8` leaves a program: each write past 8 KiB
  // fails (EFBIG). The screen's text (2 kB) is written; the rest fails.
  const std::vector<std::vector<std::string>> rows = {
      {"--dump-memory", "memory.bin", "--wav", "sound.wav", "--record", "run.gif"},
      {"--record", "run.mkv"},
      {"--record", "run.mp4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.back());
    const std::string folder = test::fresh_folder();
    Spawn s{{program_path("glyphex"), "--frontend", "headless", "--run-for", "3", "--dump-text", folder + "/screen.txt"}};
    std::string expected;
    for (size_t i = 0; i < row.size(); i += 2) {
      const std::string path = folder + "/" + row[i + 1];
      std::ofstream(path) << "the old " << row[i + 1];
      s.argv.insert(s.argv.end(), {row[i], path});
      expected += "glyphex: cannot write " + path + ": File too large\n";
    }
    s.ignored = {SIGXFSZ};
    s.file_size_limit = 8 * 1024;
    s.err_file = folder + "/err.txt";
    EXPECT_EQ(wait_exit(spawn(s), 60s), 1);
    EXPECT_EQ(test::read_file(s.err_file), expected);
    for (size_t i = 0; i < row.size(); i += 2) {
      const std::string kept = test::read_file(folder + "/" + row[i + 1]);
      EXPECT_TRUE(kept == "the old " + row[i + 1]) << row[i + 1] << " was replaced by " << kept.size() << " bytes";
    }
    EXPECT_EQ(test::read_file(folder + "/screen.txt"), glyphex_screen()) << "the screen is the same at 1 s and 3 s";
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace cga
