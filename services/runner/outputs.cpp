// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/outputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "runner/dumps.h"
#include "runner/tone_files.h"

namespace cga {

namespace {

// A dump made whole at the end: the file is open from the start, its
// contents are made when the run is over.
class WholeDump : public RunOutput {
 public:
  using Contents = std::function<std::string(const RunContext&)>;
  WholeDump(const std::string& path, Contents contents) : file_(path), contents_(std::move(contents)) {}
  std::string finish(RunContext& run) override {
    file_.write(contents_(run));
    file_.commit();
    return {};
  }

 private:
  OutputFile file_;
  Contents contents_;
};

// The tone log and the WAV file take every tone as it is made, so neither
// holds more than a small buffer however long the run.
template <class File>
class ToneOutput : public RunOutput {
 public:
  explicit ToneOutput(const std::string& path) : file_(OutputFile(path)) {}
  ~ToneOutput() override {
    if (speaker_ != nullptr) speaker_->remove_listener(&file_);
  }
  void start(RunContext& run) override {
    speaker_ = &run.machine.speaker();
    speaker_->add_listener(&file_);
  }
  std::string finish(RunContext& run) override {
    if (speaker_ != nullptr) speaker_->remove_listener(&file_);
    speaker_ = nullptr;
    if constexpr (std::is_same_v<File, WavFile>)
      file_.finish(run.machine.now_us());
    else
      file_.finish();
    return {};
  }

 private:
  File file_;
  Speaker* speaker_ = nullptr;
};

template <class Output>
std::unique_ptr<RunOutput> open_as(const Options&, const std::string& path) {
  return std::make_unique<Output>(path);
}

std::unique_ptr<RunOutput> open_dump_text(const Options&, const std::string& path) {
  return std::make_unique<WholeDump>(path, [](const RunContext& run) { return screen_text(run.machine); });
}

std::unique_ptr<RunOutput> open_dump_memory(const Options&, const std::string& path) {
  return std::make_unique<WholeDump>(path, [](const RunContext& run) {
    const auto& memory = run.machine.video().memory;
    return std::string(memory.begin(), memory.end());
  });
}

std::unique_ptr<RunOutput> open_dump_state(const Options&, const std::string& path) {
  return std::make_unique<WholeDump>(
      path, [](const RunContext& run) { return state_json(run.machine, run.runtime, run.session.status()); });
}

std::unique_ptr<RunOutput> open_screenshot(const Options& options, const std::string& path) {
  const bool as_seen = options.screenshot_4x3;
  return std::make_unique<WholeDump>(path,
                                     [path, as_seen](const RunContext& run) { return png_bytes(path, run.machine, as_seen); });
}

struct OutputKind {
  const char* option;
  std::string Options::*path;
  OpenOutput open;
};

// Every output of a run, in the order they are opened and completed.
const OutputKind kOutputs[] = {
    {"--dump-text", &Options::dump_text, &open_dump_text},
    {"--dump-memory", &Options::dump_memory, &open_dump_memory},
    {"--dump-state", &Options::dump_state, &open_dump_state},
    {"--screenshot", &Options::screenshot, &open_screenshot},
    {"--tones", &Options::tones, &open_as<ToneOutput<ToneLogFile>>},
    {"--wav", &Options::wav, &open_as<ToneOutput<WavFile>>},
    {"--record", &Options::record, &open_recording},
};

// The file a path names, to tell when two options name one: the same
// existing file, or the same new name. Devices, FIFOs and descriptors
// are written in place and may be named twice (two dumps to standard
// output follow each other there).
std::string identity(const std::string& path) {
  if (descriptor_at(path) >= 0) return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }
  std::error_code error;
  const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? path : "new:" + full.string();
}

}  // namespace

void RunOutputs::open(const Options& options, std::vector<std::string>& refusals) {
  // Two outputs in one file: the second rename would silently win.
  std::map<std::string, const char*> named;
  for (const OutputKind& kind : kOutputs) {
    const std::string& path = options.*kind.path;
    if (path.empty()) continue;
    const std::string id = identity(path);
    if (id.empty()) continue;
    const auto [at, fresh] = named.emplace(id, kind.option);
    if (!fresh) refusals.push_back(std::string(at->second) + " and " + kind.option + " name the same file: " + path);
  }
  if (!refusals.empty()) return;
  for (const OutputKind& kind : kOutputs) {
    const std::string& path = options.*kind.path;
    if (path.empty()) continue;
    try {
      outputs_.push_back(kind.open(options, path));
    } catch (const std::exception& e) {
      refusals.push_back(e.what());
    }
  }
  if (!refusals.empty()) outputs_.clear();
}

void RunOutputs::start(RunContext& run) {
  for (auto& output : outputs_) output->start(run);
}

void RunOutputs::stop(RunContext& run) {
  for (auto& output : outputs_) output->stop(run);
}

bool RunOutputs::finish(RunContext& run, std::vector<std::string>& notes, std::vector<std::string>& failures) {
  bool all = true;
  for (auto& output : outputs_) {
    try {
      if (std::string note = output->finish(run); !note.empty()) notes.push_back(note);
    } catch (const std::exception& e) {
      failures.push_back(e.what());
      all = false;
    }
  }
  outputs_.clear();
  return all;
}

}  // namespace cga
