// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/recording_key.h"

namespace cga::window {

std::string RecordingKey::toggle(Machine& machine) {
  if (recorder_) return finish(machine);
  try {
    const recording::Settings settings =
        recording::recording_settings(recording::numbered_recording_path(folder_, name_, ".mp4"), shape_, fps_);
    auto recorder = std::make_unique<recording::Recorder>(settings, recording::Recorder::Pace::never_wait);
    // Started while still a local: if this throws, recorder_ stays null, running() stays false and
    // the next press tries afresh.
    recorder->start(machine);
    recorder_ = std::move(recorder);
    return "Recording into " + settings.path;
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string RecordingKey::finish(Machine& machine) {
  if (!recorder_) return {};
  const std::string path = recorder_->path();
  const std::string failure = recorder_->finish(machine);
  const uint64_t late = recorder_->late_frames();
  // The path and the late count are copied out first because the recorder is destroyed here, ahead
  // of the failure check, so a failed recording also leaves the key free to start another.
  recorder_.reset();
  if (!failure.empty()) return failure;
  std::string message = "Recording saved: " + path;
  if (late > 0) message += " (the encoder fell behind: " + std::to_string(late) + " frames late)";
  return message;
}

}  // namespace cga::window
