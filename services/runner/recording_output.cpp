// SPDX-License-Identifier: GPL-2.0-or-later
// --record: the recording of the run, its file opened before the program
// starts, its pace chosen with the front-end.
#include <pthread.h>

#include <csignal>

#include "recording/recorder.h"
#include "runner/outputs.h"

namespace cga {

namespace {

// The recorder's threads are made with the stop signals blocked, so that a
// signal always reaches the run's own thread and cuts short a wait of its
// (a FIFO's reader that has stopped reading).
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

class RecordingOutput : public RunOutput, public MomentWatcher {
 public:
  RecordingOutput(const Options& options, const std::string& path) {
    // The same settings as the window's recording key makes.
    const recording::Settings settings = recording::recording_settings(path, options.record_shape, options.record_fps);
    auto file = std::make_unique<OutputFile>(path);  // a FIFO's reader waited for with the signals heard
    const StopSignalsBlocked blocked;
    recorder_ = std::make_unique<recording::Recorder>(settings, recording::Recorder::Pace::keep_up,
                                                      std::move(file));
  }
  ~RecordingOutput() override {
    if (session_ != nullptr) session_->set_watcher(nullptr);
  }

  void start(RunContext& run) override {
    // Headless, waiting for the encoder costs no one anything and keeps
    // every picture; in front of a person the run never waits.
    recorder_->set_pace(run.frontend == FrontendKind::headless ? recording::Recorder::Pace::keep_up
                                                               : recording::Recorder::Pace::never_wait);
    recorder_->start(run.machine);
    session_ = &run.session;
    session_->set_watcher(this);
  }
  uint64_t on_time(const Machine& machine) override { return recorder_->on_time(machine); }
  void stop(RunContext& run) override {
    if (session_ != nullptr) session_->set_watcher(nullptr);
    session_ = nullptr;
    if (!stopped_) report_ = recorder_->finish(run.machine);
    stopped_ = true;
  }
  std::string finish(RunContext& run) override {
    stop(run);
    if (!report_.empty()) throw std::runtime_error(report_);
    if (recorder_->late_frames() == 0) return {};
    return recorder_->path() + ": the encoder fell behind; " + std::to_string(recorder_->late_frames()) +
           " frames were taken a frame or more late";
  }

 private:
  std::unique_ptr<recording::Recorder> recorder_;
  Session* session_ = nullptr;
  bool stopped_ = false;
  std::string report_;
};

}  // namespace

std::unique_ptr<RunOutput> open_recording(const Options& options, const std::string& path) {
  return std::make_unique<RecordingOutput>(options, path);
}

}  // namespace cga
