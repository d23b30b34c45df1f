// SPDX-License-Identifier: GPL-2.0-or-later
// The window's recording key: a recording started and stopped by the person
// at the window, into the screenshots' folder, as a video with the sound.
// It is taken at the same moments as --record's (the window's on_time) and
// finished whatever ends the run.
#pragma once

#include <memory>
#include <string>

#include "machine/machine.h"
#include "recording/recorder.h"

namespace cga::window {

class RecordingKey {
 public:
  // `name` is the program's command name: NAME-001.mp4 and on in `folder`.
  // `shape` and `fps` are --record-shape's and --record-fps's: the key's
  // recording is the one --record would make.
  RecordingKey(std::string folder, std::string name, std::string shape = {}, std::string fps = {})
      : folder_(std::move(folder)), name_(std::move(name)), shape_(std::move(shape)), fps_(std::move(fps)) {}

  // Starts a recording, or ends the one running; returns what the overlay
  // says: "Recording into PATH", "Recording saved: PATH" or the failure.
  std::string toggle(Machine& machine);
  void on_time(const Machine& machine) {
    if (recorder_) recorder_->on_time(machine);
  }
  // Ends a recording that is still running; its message, or empty if none ran.
  std::string finish(Machine& machine);
  bool running() const { return recorder_ != nullptr; }

 private:
  std::string folder_, name_, shape_, fps_;
  std::unique_ptr<recording::Recorder> recorder_;
};

}  // namespace cga::window
