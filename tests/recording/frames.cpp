// SPDX-License-Identifier: GPL-2.0-or-later
#include "frames.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "runner/session.h"
#include "runtime/runtime.h"
#include "support/run.h"

namespace cga::test {

namespace {

class FrameKeeper : public Frontend {
 public:
  explicit FrameKeeper(std::vector<uint64_t>& hashes) : hashes_(hashes) {}
  const Frame& last() const { return frame_; }
  uint64_t on_time(Machine& machine) override {
    const uint64_t frame = machine.frame_count();
    while (hashes_.size() <= frame) {
      render(machine.video(), hashes_.size(), frame_);
      hashes_.push_back(picture_hash(frame_.pixels.data(), frame_.pixels.size()));
    }
    return Machine::frame_start(frame + 1);
  }

 private:
  std::vector<uint64_t>& hashes_;
  Frame frame_;
};

}  // namespace

uint64_t picture_hash(const uint32_t* pixels, size_t count) {
  // Only the colour matters: a decoded picture may carry any top byte.
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= pixels[i] & 0xFFFFFF;
    hash *= 1099511628211ull;
  }
  return hash;
}

uint64_t frame_start_us(uint64_t frame) {
  return static_cast<uint64_t>(std::llround(static_cast<double>(frame) * Machine::kFrameMicroseconds));
}

HeadlessFrames headless_frames(const Program& program, const std::string& script, double run_for) {
  const std::string folder = fresh_folder();
  const std::string keys = folder + "/keys.txt";
  std::ofstream(keys) << script;
  HeadlessFrames out;
  FrameKeeper keeper(out.hashes);
  Machine machine;
  Runtime runtime(machine, program.data);
  Session session(keeper, load_script(keys), run_for, folder, runtime);
  machine.set_host(&session);
  try {
    Runtime::Scope scope(runtime);
    program.main();
  } catch (const ProgramEnded&) {
  } catch (const RunStopped&) {
  }
  machine.set_host(nullptr);
  out.last = keeper.last();
  out.end_us = std::max(machine.now_us(), machine.speaker().busy_until());
  return out;
}

std::string program_path(const std::string& program) {
  // The tests are in build/tests, the programs in build/bin.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / program).string();
}

int run_binary(const std::string& program, const std::vector<std::string>& args) {
  std::string command = program_path(program);
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace cga::test
