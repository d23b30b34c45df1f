// SPDX-License-Identifier: GPL-2.0-or-later
// The keys of a run, kept as a key script (runner/script.h) that replays it:
// every key that entered the keyboard, after an `at` line with its machine
// moment to the microsecond, and at the end a `stop` where the run was
// stopped rather than ended by the program. The machine is deterministic,
// so these lines are the whole of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "output/output_file.h"
#include "runner/frontend.h"

namespace cga {

// Microseconds as `at` writes them: seconds with six decimals ("12.004183").
std::string at_seconds(uint64_t us);

// The comment lines at the top of a recorded script: the program, its
// version, where it was recorded, and the options of the run that change
// what the machine is given (the rest pace or show it and change nothing).
std::string key_script_header(const std::string& program, const std::string& version, const std::string& run_options);

// How a run ended, for the last lines of its keys.
struct KeysEnd {
  uint64_t us = 0;
  bool stopped = false;  // stopped from outside (a close, a signal, --run-for, stop)
  std::string how;       // said in a comment: "the window was closed", "signal 15" ...
};

// The script's text, a piece at a time.
class KeyScriptText {
 public:
  // The lines for `key` entering at `us`: an `at` line first when the moment is new.
  std::string key(uint64_t us, KeyCode key);
  // The last lines: a `stop` at the moment of a stop, or a comment only.
  std::string end(const KeysEnd& end);

 private:
  std::optional<uint64_t> last_us_;
};

// --record-keys: the script written to a file as the run goes, through the
// safe writer, and put in place whole at the end of the run, whatever ended it.
class KeyRecorder : public KeyListener {
 public:
  // Throws OutputError when the file cannot be made.
  KeyRecorder(const std::string& path, const std::string& header);
  void on_key(uint64_t us, KeyCode key) override;
  // Writes the end and puts the file in place; throws OutputError (also for
  // a write that failed during the run: the run itself went on).
  void finish(const KeysEnd& end);
  const std::string& path() const { return file_.path(); }

 private:
  void write(const std::string& text);

  OutputFile file_;
  KeyScriptText text_;
  std::optional<OutputError> failed_;
};

// The options of a run that change what the machine is given, as the
// header names them ("--keys demo.keys --run-for 30").
std::string run_options_words(const Options& options);
// The runner's --record-keys: none when not asked for; opened before the
// run, so that a file that cannot be made is refused before anything runs
// (throws OutputError).
std::unique_ptr<KeyRecorder> open_key_recorder(const Options& options, const std::string& program);
// The end of a run at `us`: stopped by `stop`, or ended by the program when null.
KeysEnd keys_end(uint64_t us, const RunStopped* stop);

}  // namespace cga
