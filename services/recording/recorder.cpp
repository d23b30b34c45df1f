// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "display/shape.h"
#include "recording/encoder_modules.h"

namespace cga::recording {

namespace {

// A quarter of a second of frames at the machine's rate: enough to ride
// out a slow moment. What waits is the adapter (16 KiB); a picture is
// rendered only into one of the pool's frames (675 KiB each): one for each
// render thread, the one the encoder compares with and two ready ahead.
constexpr size_t kQueuedPictures = 16;
constexpr int kRenderThreads = 3;
constexpr size_t kFrames = kRenderThreads + 3;
// Tones waiting for the encoder: a run that makes far more tones than the
// encoder takes (a still picture, a busy encoder) waits beyond these, so
// that the queue is bounded too (64 bytes each).
constexpr size_t kQueuedTones = 4096;

}  // namespace

Kind kind_of(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".gif") return Kind::gif;
  if (ext == ".mp4") return Kind::mp4;
  if (ext == ".mkv") return Kind::mkv;
  if (ext == ".webm") return Kind::webm;
  throw std::invalid_argument(path + " must end in .gif, .mp4, .mkv or .webm");
}

Settings recording_settings(const std::string& path, const std::string& shape, const std::string& fps) {
  Settings settings;
  settings.path = path;
  settings.kind = kind_of(path);
  settings.four_by_three = shape == "4:3" || (shape.empty() && settings.kind == Kind::gif);
  settings.half_rate = fps == "half";
  return settings;
}

std::string numbered_recording_path(const std::string& folder, const std::string& name, const std::string& ext) {
  for (int n = 1; n < 1000; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", n);
    const std::string path = (std::filesystem::path(folder) / (name + number + ext)).string();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
  }
  throw std::runtime_error("no free recording name in " + folder + " (" + name + "-001" + ext + " to -999 are taken)");
}

Recorder::Recorder(Settings settings, Pace pace, std::unique_ptr<OutputFile> file)
    : settings_(std::move(settings)), pace_(pace), file_(std::move(file)), jobs_(kQueuedPictures, kQueuedTones),
      frames_(kFrames), pool_(kRenderThreads) {
  settings_.kind = kind_of(settings_.path);
  if (!file_) file_ = std::make_unique<OutputFile>(settings_.path);
  if (settings_.kind == Kind::gif)
    encoder_ = make_gif_encoder(file_->fd(), settings_.path);
  else
    // A FIFO or a terminal cannot be gone back to; a file (or a disk) can.
    encoder_ = make_video_encoder(file_->fd(), lseek(file_->fd(), 0, SEEK_CUR) >= 0, settings_);
  encoder_thread_ = std::thread([this] { encode_jobs(); });
}

Recorder::~Recorder() {
  if (listening_ != nullptr) listening_->speaker().remove_listener(this);
  jobs_.close();
  frames_.close();  // render tasks still to run end at once
  if (encoder_thread_.joinable()) encoder_thread_.join();
}

void Recorder::start(Machine& machine) {
  listening_ = &machine;
  machine.speaker().add_listener(this);
  origin_us_ = Machine::frame_start(machine.frame_count());
  first_ = true;
}

uint64_t Recorder::on_time(const Machine& machine) {
  look(machine);
  return Machine::frame_start(machine.frame_count() + 1);
}

// A frame's picture is the adapter as the run first stands in that frame,
// as the front-ends show it.
void Recorder::look(const Machine& machine) {
  const uint64_t frame = machine.frame_count();
  if (!first_) {
    if (frame == last_frame_) return;
    last_frame_ = frame;
    // The picture follows from the memory and registers alone, and from the
    // blink phases (the cursor's changes every 8 frames, blinking text's every 16).
    const bool blink = frame / kCursorBlinkFrames != posted_frame_ / kCursorBlinkFrames;
    if (!blink && same_picture(machine.video(), posted_)) return;
  }
  last_frame_ = frame;
  // The first picture is always taken: a recording starts with one.
  if (!post_picture(machine, frame, first_ || pace_ == Pace::keep_up)) {
    ++late_;
    return;  // looked at again next frame
  }
  first_ = false;
  posted_ = machine.video();
  posted_frame_ = frame;
}

bool Recorder::post_picture(const Machine& machine, uint64_t frame, bool may_wait) {
  auto promise = std::make_shared<std::promise<Rendered>>();
  Job job;
  job.rendered = promise->get_future();
  job.us = Machine::frame_start(frame) - origin_us_;
  if (!jobs_.push(std::move(job), true, may_wait)) return false;
  {
    std::lock_guard lock(to_render_mutex_);
    to_render_.push_back({machine.video(), frame, std::move(promise)});
  }
  pool_.submit([this] { render_next(); });
  return true;
}

void Recorder::render_next() {
  // The frame first: whichever task gets one renders the earliest picture.
  std::shared_ptr<Frame> target = frames_.acquire();
  ToRender next;
  {
    std::lock_guard lock(to_render_mutex_);
    next = std::move(to_render_.front());
    to_render_.pop_front();
  }
  if (!target) return;  // closed: no one waits for it
  render(next.video, next.frame, *target);
  next.promise->set_value(Rendered{std::move(target)});
}

void Recorder::on_tone(const Tone& tone) {
  if (tone.end_us() <= origin_us_) return;
  Job job;
  job.what = What::tone;
  const uint64_t start = std::max(tone.start_us, origin_us_);
  job.tone = Tone{start - origin_us_, tone.end_us() - start, tone.hertz};
  jobs_.push(std::move(job), false, true);
}

std::string Recorder::finish(Machine& machine) {
  if (listening_ != nullptr) listening_->speaker().remove_listener(this);
  listening_ = nullptr;
  if (first_) look(machine);  // ended before its first moment
  const uint64_t end = std::max(machine.now_us(), machine.speaker().busy_until());
  Job job;
  job.what = What::end;
  job.us = end > origin_us_ ? end - origin_us_ : 0;
  jobs_.push(std::move(job), false, true);
  encoder_thread_.join();
  std::lock_guard lock(mutex_);
  if (!failure_.empty()) return failure_;
  try {
    file_->commit();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void Recorder::fail(const std::string& report) {
  {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = report;
  }
  // Nothing more is wanted: the run's thread never waits for a dead encoder.
  jobs_.close();
  frames_.close();
}

// The picture to encode, with the rows that changed since the frame last
// sent; false when nothing did (a blink phase that changed nothing).
bool Recorder::make_picture(const Rendered& rendered, Picture& picture) {
  const Frame& frame = *rendered.frame;
  int first = 0, last = Frame::kHeight - 1;
  if (shown_) {
    first = Frame::kHeight;
    last = -1;
    for (int y = 0; y < Frame::kHeight; ++y) {
      const size_t at = static_cast<size_t>(y) * Frame::kWidth;
      if (std::memcmp(frame.pixels.data() + at, shown_->pixels.data() + at, Frame::kWidth * sizeof(uint32_t)) == 0)
        continue;
      first = std::min(first, y);
      last = y;
    }
    if (last < 0) return false;
  }
  shown_ = rendered.frame;
  const PictureShape shape = picture_shape(settings_);
  if (shape.width != Frame::kWidth || shape.height != Frame::kHeight) {
    if (!shape_) shape_ = std::make_unique<ShapeScaler>(shape.width, shape.height, shape.blend);
    const auto [made_first, made_last] = shape_->update(frame, first, last);
    picture.width = shape.width;
    picture.height = shape.height;
    // Lent for the call: the encoders take what they need from it at once.
    picture.pixels = std::shared_ptr<const std::vector<uint32_t>>(std::shared_ptr<void>(), &shape_->pixels());
    picture.first_row = made_first;
    picture.last_row = made_last;
  } else {
    picture.width = Frame::kWidth;
    picture.height = Frame::kHeight;
    picture.pixels = std::shared_ptr<const std::vector<uint32_t>>(rendered.frame, &rendered.frame->pixels);
    picture.first_row = first;
    picture.last_row = last;
  }
  return true;
}

void Recorder::encode_jobs() {
  while (std::optional<Job> job = jobs_.pop()) {
    try {
      switch (job->what) {
        case What::picture: {
          Picture picture;
          if (make_picture(job->rendered.get(), picture)) encoder_->picture(picture, job->us);
          break;
        }
        case What::tone:
          encoder_->tone(job->tone);
          break;
        case What::end:
          encoder_->finish(job->us);
          return;
      }
    } catch (const std::exception& e) {
      // The run goes on; the failure is reported at the end.
      fail(e.what());
      return;
    }
  }
}

}  // namespace cga::recording
