// SPDX-License-Identifier: GPL-2.0-or-later
// Headless throughput of every program's scripted run (the key scripts in
// docs/), in machine seconds a wall second, start-up excluded; and what
// wait-text costs against the same script with its wait-texts replaced by
// plain waits that end at the same machine times.
//
// The scripts are read from CGA_DOCS (default: the source tree's docs/).
// Runs write their files (the dumps, PLONT.DAT) in a folder under TMPDIR:
// on a disk, each file's flush is part of the figure.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "glyphex/glyphex.h"
#include "grommelwick/grommelwick.h"
#include "hushlok/hushlok.h"
#include "murvane/murvane.h"
#include "palavis/palavis.h"
#include "plont/plont.h"
#include "runner/runner.h"
#include "tumbrix/tumbrix.h"

namespace {

namespace fs = std::filesystem;

struct Scripted {
  const char* keys;  // in docs/
  const cga::Program* program;
  const char* run_for;  // as docs/pictures.sh runs it; MURVANE ends itself
};

const std::vector<Scripted> kRuns = {
    {"tumbrix-title.keys", &cga::tumbrix::program, "5"},
    {"tumbrix-play.keys", &cga::tumbrix::program, "15.26"},
    {"glyphex.keys", &cga::glyphex::program, "10"},
    {"hushlok.keys", &cga::hushlok::program, "30"},
    {"plont.keys", &cga::plont::program, "10"},
    {"grommelwick.keys", &cga::grommelwick::program, "20"},
    {"murvane.keys", &cga::murvane::program, "300"},
    {"palavis.keys", &cga::palavis::program, "60"},
};

std::string docs_dir() {
  const char* dir = std::getenv("CGA_DOCS");
  return dir != nullptr ? dir : CGA_SOURCE_DIR "/docs";
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch folder as the current one (PLONT writes PLONT.DAT there),
// removed at the end.
class Scratch {
 public:
  Scratch() : folder_(fs::temp_directory_path() / ("cga-bench-" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  ~Scratch() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
  fs::path previous_;
};

double number_after(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\":");
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in the state");
  return std::stod(text.substr(at + key.size() + 3));
}

struct Outcome {
  double machine_seconds;
  std::string screen;
};

// A run cut short (`stopped`) may end before its script's wait-text is met.
Outcome run(const cga::Program& program, const std::string& keys, const char* run_for, const Scratch& scratch,
            bool stopped = false) {
  std::vector<std::string> args = {"--frontend", "headless", "--keys", keys, "--run-for", run_for,
                                   "--dump-state", scratch.path("state.json"), "--dump-text", scratch.path("screen.txt"),
                                   "--out", scratch.path("")};
  const int status = cga::run_program(program, args);
  if (status != cga::kExitEnded && status != cga::kExitRunFor && !(stopped && status == cga::kExitWaitText))
    throw std::runtime_error(std::string(program.name) + " ended with status " + std::to_string(status));
  return {number_after(read_text(scratch.path("state.json")), "machine_time"), read_text(scratch.path("screen.txt"))};
}

double wall_seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time is the run's wall time less what a run of the same command line
// costs that stops after its first microsecond, made after each run: the
// options, the key script, the machine's set-up and the dumps at the end
// (counter fixed_ms). Counter whole_ms is the call with them.
void BM_ScriptedRun(benchmark::State& state, const Scripted& scripted) {
  Scratch scratch;
  const std::string keys = docs_dir() + "/" + scripted.keys;
  const auto whole_run = [&] { run(*scripted.program, keys, scripted.run_for, scratch); };
  const auto fixed_run = [&] { run(*scripted.program, keys, "0.000001", scratch, true); };
  double seconds = 0;
  try {
    seconds = run(*scripted.program, keys, scripted.run_for, scratch).machine_seconds;
    fixed_run();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double whole = 0;
  double fixed = 0;
  for (auto _ : state) {
    const double took = wall_seconds(whole_run);
    const double start_and_end = wall_seconds(fixed_run);
    whole += took;
    fixed += start_and_end;
    state.SetIterationTime(std::max(took - start_and_end, 1e-9));
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["machine_s"] = seconds;
  state.counters["fixed_ms"] = fixed / n * 1e3;
  state.counters["whole_ms"] = whole / n * 1e3;
  state.counters["machine_s_per_wall_s"] = seconds * n / (whole - fixed);
}

// The script with every wait-text replaced by a wait as long as that
// wait-text took: a run with snapshots just before and just after each one
// gives the machine times.
std::string with_plain_waits(const std::string& script, const cga::Program& program, const char* run_for,
                             const Scratch& scratch) {
  std::istringstream lines(script);
  std::string line, probe;
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("wait-text", 0) == 0) {
      probe += "snap before" + std::to_string(count) + "\n" + line + "\nsnap after" + std::to_string(count) + "\n";
      ++count;
    } else {
      probe += line + "\n";
    }
  }
  std::ofstream(scratch.path("probe.keys")) << probe;
  run(program, scratch.path("probe.keys"), run_for, scratch);
  std::istringstream again(script);
  std::string out;
  count = 0;
  while (std::getline(again, line)) {
    if (line.rfind("wait-text", 0) == 0) {
      const std::string n = std::to_string(count++);
      const double took = number_after(read_text(scratch.path("after" + n + ".json")), "machine_time") -
                          number_after(read_text(scratch.path("before" + n + ".json")), "machine_time");
      out += "wait " + std::to_string(took) + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

void BM_WaitText(benchmark::State& state, const Scripted& scripted, bool plain_waits) {
  Scratch scratch;
  std::string keys = docs_dir() + "/" + scripted.keys;
  try {
    const Outcome reference = run(*scripted.program, keys, scripted.run_for, scratch);
    if (plain_waits) {
      const std::string script = with_plain_waits(read_text(keys), *scripted.program, scripted.run_for, scratch);
      keys = scratch.path("waits.keys");
      std::ofstream(keys) << script;
      // Both scripts must drive the program through the same run.
      if (run(*scripted.program, keys, scripted.run_for, scratch).screen != reference.screen)
        throw std::runtime_error("the script with waits ends on another screen");
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) run(*scripted.program, keys, scripted.run_for, scratch);
}

const int kRegistered = [] {
  for (const Scripted& scripted : kRuns) {
    const std::string name = fs::path(scripted.keys).stem().string();
    benchmark::RegisterBenchmark(("BM_ScriptedRun/" + name).c_str(), BM_ScriptedRun, scripted)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // A text screen and a graphics screen (each graphics cell is matched
  // against the character set).
  for (const Scripted& scripted : {kRuns[3], kRuns[4]}) {
    const std::string name = fs::path(scripted.keys).stem().string();
    benchmark::RegisterBenchmark(("BM_WaitText/" + name + "/wait-text").c_str(), BM_WaitText, scripted, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_WaitText/" + name + "/waits").c_str(), BM_WaitText, scripted, true)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
