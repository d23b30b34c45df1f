// SPDX-License-Identifier: GPL-2.0-or-later
// The host of one run: plays the key script in machine time, stops the run
// after --run-for, and hands every moment to the front-end.
#pragma once

#include <optional>
#include <vector>

#include "display/text_watch.h"
#include "runner/dumps.h"
#include "runner/frontend.h"
#include "runner/script.h"

namespace cga {

// Something that takes every moment of the run besides the front-end, and
// before it paces it (a recording).
class MomentWatcher {
 public:
  virtual ~MomentWatcher() = default;
  // As Host::on_time: returns when it next needs to be called.
  virtual uint64_t on_time(const Machine& machine) = 0;
};

class Session : public Host, private ScreenLook {
 public:
  Session(Frontend& frontend, KeyScript script, std::optional<double> run_for,
          std::string out_dir, const Runtime& runtime);

  uint64_t on_time(Machine& machine) override;
  // A recording takes every moment too, before the front-end paces it.
  void set_watcher(MomentWatcher* watcher) { watcher_ = watcher; }

  // A wait-text that was never met before the run ended.
  bool waiting_for_text() const;
  const RunStatus& status() const { return status_; }
  RunStatus& status() { return status_; }
  // Snapshots of the script that could not be written, a message each: the
  // run goes on without them and fails at its end.
  const std::vector<std::string>& output_failures() const { return output_failures_; }

 private:
  // Returns when the next command is due (Machine::kNever after the last,
  // or for a wait-text that the machine tells of a new picture).
  uint64_t play_script(Machine& machine);
  bool text_shown(const Machine& machine, std::string_view text);
  // A wait-text's look at a frame start with a new picture, from the
  // machine's clock: whether to be told.
  bool look(const Machine& machine) override;

  Frontend& frontend_;
  KeyScript script_;
  size_t next_ = 0;
  size_t typed_ = 0;                // of the `type` command next_, the keys pressed
  uint64_t due_us_ = 0;             // when the next command may run
  // wait-text looks once a frame: the machine time of its last look (its
  // frame is worked out only when a command asks, not at every look).
  uint64_t last_text_us_ = Machine::kNever;
  size_t looked_for_ = ~size_t{0};    // the wait-text that the last look was for
  bool found_ = false;                // and whether it found the text
  std::string_view waited_text_;      // that wait-text's text, for the machine's looks
  TextWatch watch_;
  std::optional<uint64_t> stop_us_;
  std::string out_dir_;
  const Runtime& runtime_;
  RunStatus status_;
  std::vector<std::string> output_failures_;
  MomentWatcher* watcher_ = nullptr;
};

}  // namespace cga
