// SPDX-License-Identifier: GPL-2.0-or-later
// Every file a run writes besides the program's own: the dumps, the tone
// log, the WAV file, the recording. All are opened before the program
// starts, so that one that can never be written is refused then (one line,
// exit 2) rather than found after the user has played; each is completed
// at the run's end however the run ended (its own end, --run-for, a close,
// a signal), or, unfinished, leaves the old file as it was and no
// temporary behind.
//
// A new kind of output is one row in the table in outputs.cpp: its option,
// its path in Options, and how to open it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runner/options.h"
#include "runner/session.h"

namespace cga {

// What an output sees of the run.
struct RunContext {
  Machine& machine;
  const Runtime& runtime;
  Session& session;
  FrontendKind frontend;
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;  // unfinished: the temporary removed, the old file kept
  // The program is about to start.
  virtual void start(RunContext&) {}
  // The program's run is over, before the front-end shows its last screen:
  // what follows that moment is not part of the run.
  virtual void stop(RunContext&) {}
  // Completes the file. Throws std::runtime_error (one line) when it cannot;
  // returns a one-line note for the user, or empty.
  virtual std::string finish(RunContext& run) = 0;
};

// How an output is opened: throws std::runtime_error (one line) when it
// can never be written.
using OpenOutput = std::unique_ptr<RunOutput> (*)(const Options& options, const std::string& path);

// The recording (--record), or a stand-in that refuses it in a build
// without recording.
std::unique_ptr<RunOutput> open_recording(const Options& options, const std::string& path);

class RunOutputs {
 public:
  // Opens every output the options ask for. Each refusal is one line in
  // `refusals`; then nothing is kept open.
  void open(const Options& options, std::vector<std::string>& refusals);
  void start(RunContext& run);
  void stop(RunContext& run);
  // Completes each, whatever became of the others; each failure (and each
  // note) is a line in `reports`. Returns false when one failed.
  bool finish(RunContext& run, std::vector<std::string>& notes, std::vector<std::string>& failures);

 private:
  std::vector<std::unique_ptr<RunOutput>> outputs_;
};

}  // namespace cga
