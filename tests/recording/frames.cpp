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

// Runs a program headless and hashes its picture frame by frame, and checks scaled pictures
// against a frame pixel by pixel. The session gets the keeper as its front-end; on_time renders
// into one reused frame and appends to a hash vector that belongs to headless_frames and must
// outlive the keeper. A hash's index is its frame number, so the vector's size is also the next
// frame to render.
class FrameKeeper : public Frontend {
 public:
  explicit FrameKeeper(std::vector<uint64_t>& hashes) : hashes_(hashes) {}
  const Frame& last() const { return frame_; }
  uint64_t on_time(Machine& machine) override {
    const uint64_t frame = machine.frame_count();
    // Catches up when time has passed more than one frame: with 3 hashes and the machine in frame
    // 5, frames 3, 4 and 5 are rendered from the present video state. A second call within the
    // same frame adds nothing.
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
  // Each start is rounded from its own product, so rounding errors do not add up over a long run.
  return static_cast<uint64_t>(std::llround(static_cast<double>(frame) * Machine::kFrameMicroseconds));
}

HeadlessFrames headless_frames(const Program& program, const std::string& script, double run_for) {
  const std::string folder = fresh_folder();
  const std::string keys = folder + "/keys.txt";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // load_script reads it.
  std::ofstream(keys) << script;
  HeadlessFrames out;
  FrameKeeper keeper(out.hashes);
  Machine machine;
  Runtime runtime(machine, program.data);
  Session session(keeper, load_script(keys), run_for, folder, runtime);
  machine.set_host(&session);
  // Both exceptions are ordinary ends of a run; the scope is unwound before either is handled.
  try {
    Runtime::Scope scope(runtime);
    program.main();
  } catch (const ProgramEnded&) {
  } catch (const RunStopped&) {
  }
  // The session is destroyed before the machine, which must not keep a pointer to it.
  machine.set_host(nullptr);
  out.last = keeper.last();
  // A tone may still be sounding when the program ends.
  out.end_us = std::max(machine.now_us(), machine.speaker().busy_until());
  return out;
}

namespace {

// The frame pixels that picture pixel `o` covers in one direction (first
// and last), and the one under its centre.
struct Cover {
  int first, last, centre;
};
// Works in units of 1/picture of a frame pixel. For picture 5, frame 3 and o = 1 the square runs
// from 3/5 to 6/5, giving first 0, last 1 and centre 9/10, so 0.
Cover covered(int o, int picture, int frame) {
  const long long start = static_cast<long long>(o) * frame;
  const long long end = static_cast<long long>(o + 1) * frame;
  // Rounded up, less one: a square that ends exactly on a boundary does not count the pixel beyond
  // it.
  const int last = static_cast<int>((end + picture - 1) / picture) - 1;
  const int centre = static_cast<int>((static_cast<long long>(2 * o + 1) * frame) / (2LL * picture));
  return {static_cast<int>(start / picture), std::min(last, frame - 1), centre};
}

}  // namespace

ScaledComparison compare_unblended(const uint32_t* picture, int width, int height, const Frame& frame) {
  ScaledComparison result;
  auto fault = [&](int& count, int x, int y, const std::string& what) {
    // The count rises on every fault, but only the first fault of any kind is described.
    if (count++ == 0 && result.first_fault.empty())
      result.first_fault = what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  };
  auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * Frame::kWidth + x] & 0xFFFFFF; };
  for (int y = 0; y < height; ++y) {
    const Cover down = covered(y, height, Frame::kHeight);
    for (int x = 0; x < width; ++x) {
      const Cover across = covered(x, width, Frame::kWidth);
      const uint32_t shown = picture[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
      if (across.first == across.last && down.first == down.last) {
        if (shown != at(across.first, down.first)) fault(result.wrong_inside, x, y, "a colour not its frame pixel's");
        continue;
      }
      ++result.seams;
      bool covers = false;
      for (int fy = down.first; fy <= down.last; ++fy)
        for (int fx = across.first; fx <= across.last; ++fx) covers = covers || shown == at(fx, fy);
      // A wrong seam pixel goes into one count only; the nearer pixel is asked about once the
      // colour is known to be a covered one.
      if (!covers) fault(result.wrong_seams, x, y, "a seam colour of no frame pixel it covers");
      else if (shown != at(across.centre, down.centre)) fault(result.not_nearer, x, y, "a seam colour not the nearer");
    }
  }
  return result;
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
  // The status is the shell's, 127 if it finds no such program; -1 means it did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot be started looks the same as one that prints nothing.
  if (pipe == nullptr) return out;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace cga::test
