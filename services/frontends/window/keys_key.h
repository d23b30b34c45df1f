// SPDX-License-Identifier: GPL-2.0-or-later
// The window's key for recording keys: the keys of the run, into the
// screenshots' folder as NAME-001.keys, a key script that replays the run
// from its start to the moment the recording was stopped. The window hears
// every key from the first moment, so a recording started late still holds
// the keys before it: without them its replay would be another run.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "runner/frontend.h"
#include "runner/key_recorder.h"

namespace cga::window {

class KeysKey : public KeyListener {
 public:
  // `name` is the program's command name (NAME-001.keys), `program` its own
  // name for the header.
  KeysKey(std::string name, std::string program) : name_(std::move(name)), program_(std::move(program)) {}

  void on_key(uint64_t us, KeyCode key) override;
  // Starts writing into `folder`, or stops the recording running; returns
  // what the overlay says: "Recording keys into PATH", "Keys saved: PATH"
  // or the failure.
  std::string toggle(const Machine& machine, const std::string& folder);
  // The run has ended: the recording running ends with it. Its message, or
  // empty if none ran.
  std::string finish(const Machine& machine, const RunEnd& end);
  bool running() const { return recorder_ != nullptr; }

 private:
  std::string close(const KeysEnd& end);

  std::string name_, program_;
  std::vector<std::pair<uint64_t, KeyCode>> heard_;  // every key of the run
  std::unique_ptr<KeyRecorder> recorder_;
};

}  // namespace cga::window
