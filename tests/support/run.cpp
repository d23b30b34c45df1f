// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/run.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner/runner.h"

namespace cga::test {

// ASSERT_EQ returns from this helper alone on failure, so the calling test is marked failed but
// carries on.
void give_to_unprivileged(const std::string& path) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId), 0) << path;
  }
}

void as_unprivileged(const std::function<void()>& check) {
  // Empties the stdio buffers before the fork; text still pending would be copied into the child
  // and printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Groups and gid go first, since after setuid the process no longer has the right to change
    // them. The closing setuid(0) has to fail, which proves root cannot be regained. Status 3
    // keeps a failed switch apart from failed checks, which give 1.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                             ::setuid(kUnprivilegedId) != 0 || ::setuid(0) == 0))
      ::_exit(3);
    check();
    // _exit skips the usual stdio flush, so the child's failure messages would be lost without
    // this one.
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 3) << "the child could not become user " << kUnprivilegedId;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks made as an unprivileged user failed (above)";
}

// A file that cannot be opened gives an empty string, not an error; run() relies on this when a
// dump was not written.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string fresh_folder() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Slashes, as in parameterised test names, would nest folders. In process 812 the second folder
  // made, for A/B.C/0, ends in cga-812-A_B.C_0-1.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
  for (char& c : name)
    if (c == '/') c = '_';
  const auto folder = std::filesystem::temp_directory_path() /
                      ("cga-" + std::to_string(getpid()) + "-" + name + "-" + std::to_string(counter++));
  // Process ids get reused, so an earlier process may have left a folder of this name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

RunResult run(const Program& program, const std::string& script, const std::vector<std::string>& args) {
  RunResult result;
  result.folder = fresh_folder();
  const std::string keys = result.folder + "/keys.txt";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // run_program starts.
  std::ofstream(keys) << script;
  std::vector<std::string> all = {"--frontend", "headless", "--keys", keys, "--out", result.folder,
                                  "--dump-text", result.folder + "/screen.txt",
                                  "--dump-state", result.folder + "/state.json",
                                  "--dump-memory", result.folder + "/memory.bin",
                                  "--tones", result.folder + "/tones.txt"};
  all.insert(all.end(), args.begin(), args.end());
  ::testing::internal::CaptureStderr();
  result.status = run_program(program, all);
  result.err = ::testing::internal::GetCapturedStderr();
  std::istringstream text(read_file(result.folder + "/screen.txt"));
  for (std::string line; std::getline(text, line);) result.rows.push_back(line);
  const std::string state = read_file(result.folder + "/state.json");
  // Parsing empty text would throw; without a state dump, state stays null and columns() throws if
  // called.
  if (!state.empty()) result.state = nlohmann::json::parse(state);
  result.memory = read_file(result.folder + "/memory.bin");
  result.tones = read_file(result.folder + "/tones.txt");
  return result;
}

}  // namespace cga::test
