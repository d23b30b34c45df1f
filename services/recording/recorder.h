// SPDX-License-Identifier: GPL-2.0-or-later
// A recording of a run: a consumer of the machine's frames and tones, like a
// front-end that never paces. The run's thread only notes when the picture
// can have changed and hands a copy of the adapter over; a few threads
// render the frames side by side and one more encodes them in order, behind
// a bounded queue.
#pragma once

#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/shape.h"
#include "machine/machine.h"
#include "output/output_file.h"
#include "recording/encoder.h"
#include "recording/frame_pool.h"
#include "recording/queue.h"
#include "recording/render_pool.h"

namespace cga::recording {

class Recorder : public ToneListener {
 public:
  // keep_up: the run waits for the encoder (headless, where waiting costs no
  // one anything and every picture is kept); never_wait: a picture that finds
  // the queue full is taken a frame later instead (window, terminal).
  enum class Pace { keep_up, never_wait };

  // Opens the file (unless given one opened already) and the encoder;
  // throws std::runtime_error (one line).
  Recorder(Settings settings, Pace pace, std::unique_ptr<OutputFile> file = nullptr);
  ~Recorder() override;  // without finish(): stops, and leaves no file
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts at the machine's current frame, listening to its speaker.
  void start(Machine& machine);
  // For a recording opened before its front-end was chosen; before start().
  void set_pace(Pace pace) { pace_ = pace; }
  // Machine time has moved on: a picture for each frame where it can have
  // changed. Returns when the next frame starts: nothing to look at before.
  uint64_t on_time(const Machine& machine);
  void on_tone(const Tone& tone) override;
  // Ends the recording at the machine's time (or the end of its last tone),
  // waits for the encoder and renames the file into place. Returns the
  // failure's one-line report, or empty. Stops listening to the speaker.
  std::string finish(Machine& machine);

  const std::string& path() const { return settings_.path; }
  // Pictures taken late because the encoder had fallen behind.
  uint64_t late_frames() const { return late_; }
  // Frames made to render into, however many pictures: a few, used again.
  size_t frames_made() const { return frames_.made(); }

 private:
  void look(const Machine& machine);
  enum class What { picture, tone, end };
  // A frame as rendered, off the run's thread.
  struct Rendered {
    std::shared_ptr<Frame> frame;
  };
  // From the run's thread to the encoder, in the run's order.
  struct Job {
    What what = What::picture;
    std::future<Rendered> rendered;
    uint64_t us = 0;
    Tone tone;
  };

  bool post_picture(const Machine& machine, uint64_t frame, bool may_wait);
  void render_next();
  bool make_picture(const Rendered& rendered, Picture& picture);
  void encode_jobs();
  void fail(const std::string& report);

  Settings settings_;
  Pace pace_;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<Encoder> encoder_;
  Machine* listening_ = nullptr;
  uint64_t origin_us_ = 0;

  // The run's side.
  bool first_ = true;            // no picture taken yet
  uint64_t last_frame_ = 0;      // the frame last looked at
  VideoAdapter posted_;          // the adapter last handed over
  uint64_t posted_frame_ = 0;
  uint64_t late_ = 0;

  BoundedQueue<Job> jobs_;
  // The adapters waiting to be rendered, in the run's order: each render
  // task takes a frame of the pool first, then the earliest of them, so
  // that the picture the encoder waits for is never left without a frame.
  struct ToRender {
    VideoAdapter video;
    uint64_t frame = 0;
    std::shared_ptr<std::promise<Rendered>> promise;
  };
  std::mutex to_render_mutex_;
  std::deque<ToRender> to_render_;
  FramePool frames_;
  RenderPool pool_;
  std::mutex mutex_;
  std::string failure_;  // the first failure, once there is one
  std::thread encoder_thread_;

  // The encoder's side.
  std::shared_ptr<Frame> shown_;  // the frame last sent
  std::unique_ptr<ShapeScaler> shape_;  // pictures other than the frame itself
};

// A recording the user starts (the window's key): NAME-001.EXT, -002 and on
// in `folder`, the first name not taken, so no earlier one is overwritten.
// Throws std::runtime_error (one line) when all 999 are taken.
std::string numbered_recording_path(const std::string& folder, const std::string& name, const std::string& ext);

}  // namespace cga::recording
