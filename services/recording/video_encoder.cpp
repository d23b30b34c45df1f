// SPDX-License-Identifier: GPL-2.0-or-later
// The video encoder module: FFmpeg's libavformat and libavcodec. Built as a
// module of its own (see encoder_modules.h).
//
// Each kind has its codecs: .mp4 H.264 and AAC (played everywhere), .webm
// VP9 and Opus (the web's open pair), .mkv FFV1 and FLAC, both lossless, for
// tests and for keeping. Every encoder and the muxer run bit-exact, without
// dates or version strings, so that the same run gives the same file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "machine/machine.h"
#include "recording/encoder_modules.h"

namespace cga::recording {

namespace {

constexpr int kSampleRate = 48000;  // Opus's own rate; AAC and FLAC take it too
constexpr float kLoudness = 0.25f;  // of full scale: the speaker, not an alarm

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The machine's frame rate exactly: 14.31818 MHz (157.5 / 11) over 912 x 262 dots.
AVRational frame_rate(bool half) {
  AVRational rate;
  av_reduce(&rate.num, &rate.den, 157500000, int64_t{11} * 912 * 262 * (half ? 2 : 1), INT32_MAX);
  return rate;
}

class VideoEncoder : public Encoder {
 public:
  VideoEncoder(int fd, bool seekable, const Settings& settings)
      : fd_(fd), path_(settings.path), kind_(settings.kind), half_(settings.half_rate) {
    shape_ = picture_shape(settings);
    width_ = shape_.width;
    height_ = shape_.height;
    const char* format = kind_ == Kind::mp4 ? "mp4" : kind_ == Kind::webm ? "webm" : "matroska";
    // A constructor that throws runs no destructor: what was made so far
    // (the codecs' contexts, some megabytes) is freed here.
    try {
      check(avformat_alloc_output_context2(&format_, nullptr, format, nullptr), "cannot start the file");
      format_->flags |= AVFMT_FLAG_BITEXACT;
      open_io(seekable);
      open_video();
      open_audio();
      AVDictionary* options = nullptr;
      // A FIFO cannot be gone back to: an MP4 then goes in fragments.
      if (kind_ == Kind::mp4 && !seekable) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
      const int result = avformat_write_header(format_, &options);
      av_dict_free(&options);
      check(result, "cannot start the file");
    } catch (...) {
      release();
      throw;
    }
  }

  ~VideoEncoder() override { release(); }

  void release() {
    if (video_ != nullptr) avcodec_free_context(&video_);
    if (audio_ != nullptr) avcodec_free_context(&audio_);
    av_frame_free(&frame_);
    av_frame_free(&samples_);
    av_packet_free(&packet_);
    if (format_ != nullptr) {
      if (format_->pb != nullptr) {
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
      }
      avformat_free_context(format_);
      format_ = nullptr;
    }
  }

  void picture(const Picture& picture, uint64_t us) override {
    const int64_t index = frame_index(us);
    if (have_picture_ && index > pending_) {
      send_frames_until(index);
      pending_ = index;
    } else if (!have_picture_) {
      pending_ = index;
    }
    // Two pictures in one frame (at half rate): the later one is shown.
    load(picture);
    have_picture_ = true;
  }

  void tone(const Tone& tone) override { tones_.push_back(tone); }

  void finish(uint64_t end_us) override {
    // The last frame is the one that shows at the end, so the video lasts
    // to within a frame of the machine time recorded.
    const int64_t last = std::max<int64_t>(pending_, frame_index(end_us) - 1);
    send_frames_until(last);
    pending_ = last;
    send_frames_until(last + 1);
    audio_until(end_us, true);
    send(video_, video_stream_, nullptr);  // the frames the encoders still hold
    send(audio_, audio_stream_, nullptr);
    check(av_write_trailer(format_), "cannot end the file");
    avio_flush(format_->pb);
    if (write_errno_ != 0) check(AVERROR(write_errno_), "");
  }

 private:
  [[noreturn]] void fail(int code, const std::string& what) {
    if (write_errno_ != 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(write_errno_));
    throw std::runtime_error("cannot write " + path_ + ": " + (what.empty() ? "" : what + ": ") + av_message(code));
  }
  void check(int code, const std::string& what) {
    if (code < 0) fail(code, what);
  }

  // FFmpeg 5 declares the bytes writable; they are only read.
  static int write_out(void* opaque, uint8_t* bytes, int length) {
    auto* self = static_cast<VideoEncoder*>(opaque);
    int done = 0;
    while (done < length) {
      const ssize_t n = ::write(self->fd_, bytes + done, static_cast<size_t>(length - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        self->write_errno_ = n < 0 ? errno : ENOSPC;
        return AVERROR(self->write_errno_);
      }
      done += static_cast<int>(n);
    }
    return length;
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<VideoEncoder*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat info {};
      return fstat(self->fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
  }

  void open_io(bool seekable) {
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (buffer == nullptr) fail(AVERROR(ENOMEM), "");
    AVIOContext* io = avio_alloc_context(buffer, kBuffer, 1, this, nullptr, &VideoEncoder::write_out,
                                         seekable ? &VideoEncoder::seek : nullptr);
    if (io == nullptr) {
      av_free(buffer);
      fail(AVERROR(ENOMEM), "");
    }
    io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format_->pb = io;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  }

  AVCodecContext* open_codec(const AVCodec* codec, AVStream*& stream) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) fail(AVERROR(ENOMEM), "");
    stream = avformat_new_stream(format_, nullptr);
    if (stream == nullptr) fail(AVERROR(ENOMEM), "");
    return context;
  }

  void finish_codec(AVCodecContext* context, AVStream* stream, AVDictionary** options, const char* what) {
    context->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(context, context->codec, options);
    av_dict_free(options);
    check(result, std::string("cannot open the ") + what + " encoder");
    check(avcodec_parameters_from_context(stream->codecpar, context), "");
    stream->time_base = context->time_base;
  }

  void open_video() {
    const AVCodec* codec = nullptr;
    if (kind_ == Kind::mp4) {
      codec = avcodec_find_encoder_by_name("libx264");
      if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    } else if (kind_ == Kind::webm) {
      codec = avcodec_find_encoder_by_name("libvpx-vp9");
    } else {
      codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    }
    if (codec == nullptr) throw std::runtime_error("cannot write " + path_ + ": this FFmpeg has no video encoder for it");
    AVDictionary* options = nullptr;
    video_ = open_codec(codec, video_stream_);
    video_->codec_id = codec->id;
    video_->width = width_;
    video_->height = height_;
    const AVRational rate = frame_rate(half_);
    video_->framerate = rate;
    video_->time_base = av_inv_q(rate);
    // The frame's scan lines are 2.4 times as tall as its pixels are wide:
    // 704 x 240 shown as 704 x 576 (encoder.h's picture_shape).
    video_->sample_aspect_ratio = AVRational{shape_.aspect_x, shape_.aspect_y};
    video_stream_->sample_aspect_ratio = video_->sample_aspect_ratio;
    video_stream_->avg_frame_rate = rate;
    lossless_ = codec->id == AV_CODEC_ID_FFV1;
    if (lossless_) {
      // The frame's own pixels, with no conversion that could lose any.
      video_->pix_fmt = AV_PIX_FMT_BGR0;
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slices", "4", 0);
      av_dict_set(&options, "threads", "4", 0);
      // The range coder: half the size of Golomb-Rice codes, for more time.
      av_dict_set(&options, "coder", "range_def", 0);
      video_->gop_size = 1;
    } else {
      video_->pix_fmt = AV_PIX_FMT_YUV420P;
      video_->color_range = AVCOL_RANGE_MPEG;
      video_->colorspace = AVCOL_SPC_SMPTE170M;
      video_->color_primaries = AVCOL_PRI_SMPTE170M;
      video_->color_trc = AVCOL_TRC_SMPTE170M;
      video_->gop_size = 300;  // a key frame every 5 seconds
      // No B-frames: a frame is sent only when the picture changes, so
      // frames lie far apart, and reordering them shifts the decoding times
      // by whole pictures; an MP4 counts a track's length by those, so an
      // idle 10 s run had a video track of 8.18 s. Pictures that stand
      // still gain nothing from B-frames anyway.
      video_->max_b_frames = 0;
      if (codec->id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "18", 0);
        av_dict_set(&options, "tune", "animation", 0);
      } else if (codec->id == AV_CODEC_ID_VP9) {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "crf", "24", 0);
        av_dict_set(&options, "b", "0", 0);
      } else {
        av_dict_set(&options, "qscale", "3", 0);
        video_->flags |= AV_CODEC_FLAG_QSCALE;
      }
    }
    finish_codec(video_, video_stream_, &options, "video");
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) fail(AVERROR(ENOMEM), "");
    frame_->format = video_->pix_fmt;
    frame_->width = width_;
    frame_->height = height_;
    frame_->sample_aspect_ratio = video_->sample_aspect_ratio;
    check(av_frame_get_buffer(frame_, 0), "");
  }

  void open_audio() {
    const AVCodec* codec = kind_ == Kind::mp4    ? avcodec_find_encoder(AV_CODEC_ID_AAC)
                           : kind_ == Kind::webm ? avcodec_find_encoder_by_name("libopus")
                                                 : avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (codec == nullptr && kind_ == Kind::webm) codec = avcodec_find_encoder(AV_CODEC_ID_OPUS);
    if (codec == nullptr) throw std::runtime_error("cannot write " + path_ + ": this FFmpeg has no audio encoder for it");
    AVDictionary* options = nullptr;
    audio_ = open_codec(codec, audio_stream_);
    audio_->codec_id = codec->id;
    audio_->sample_rate = kSampleRate;
    audio_->time_base = {1, kSampleRate};
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    check(av_channel_layout_copy(&audio_->ch_layout, &mono), "");
    audio_->sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) {
        audio_->sample_fmt = *f;
        break;
      }
    }
    if (audio_->sample_fmt == AV_SAMPLE_FMT_NONE)
      throw std::runtime_error("cannot write " + path_ + ": no sample format the audio encoder takes");
    if (codec->id == AV_CODEC_ID_AAC) {
      audio_->bit_rate = 96000;
      // The default coder's search costs several times more, for a square wave.
      av_dict_set(&options, "aac_coder", "fast", 0);
    }
    if (codec->id == AV_CODEC_ID_OPUS) audio_->bit_rate = 64000;
    if (codec->id == AV_CODEC_ID_OPUS && std::strcmp(codec->name, "opus") == 0)
      audio_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    finish_codec(audio_, audio_stream_, &options, "audio");
    frame_samples_ = audio_->frame_size > 0 ? audio_->frame_size : 4096;
    samples_ = av_frame_alloc();
    if (samples_ == nullptr) fail(AVERROR(ENOMEM), "");
  }

  // The picture into the frame that the next video frames send.
  void load(const Picture& picture) {
    check(av_frame_make_writable(frame_), "");
    const auto* source = reinterpret_cast<const uint8_t*>(picture.pixels->data());
    const int stride = picture.width * 4;
    if (lossless_) {
      for (int y = 0; y < height_; ++y)
        std::memcpy(frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0],
                    source + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(stride));
    } else {
      to_yuv420(picture, frame_);
    }
  }

  // BT.601 studio range, each 2x2 block's colour the average of its four
  // pixels. Done here rather than by libswscale, whose conversion of this
  // format cost 0.7 ms a frame, more than the H.264 encoder; only the rows
  // that changed are converted (make_writable kept the rest).
  static void to_yuv420(const Picture& picture, AVFrame* out) {
    const std::vector<uint32_t>& pixels = *picture.pixels;
    const int first = picture.first_row & ~1;
    const int last = std::min(picture.height - 1, picture.last_row | 1);
    for (int y = first; y <= last; y += 2) {
      const uint32_t* row[2] = {pixels.data() + static_cast<size_t>(y) * picture.width,
                                pixels.data() + static_cast<size_t>(std::min(y + 1, picture.height - 1)) * picture.width};
      for (int k = 0; k < 2 && y + k < picture.height; ++k) {
        uint8_t* luma = out->data[0] + static_cast<ptrdiff_t>(y + k) * out->linesize[0];
        for (int x = 0; x < picture.width; ++x) {
          const uint32_t p = row[k][x];
          const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
          luma[x] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
      }
      uint8_t* cb = out->data[1] + static_cast<ptrdiff_t>(y / 2) * out->linesize[1];
      uint8_t* cr = out->data[2] + static_cast<ptrdiff_t>(y / 2) * out->linesize[2];
      for (int x = 0; x < picture.width; x += 2) {
        int r = 0, g = 0, b = 0;
        for (const uint32_t* line : row)
          for (int dx = 0; dx < 2; ++dx) {
            const uint32_t p = line[std::min(x + dx, picture.width - 1)];
            r += static_cast<int>((p >> 16) & 0xFF);
            g += static_cast<int>((p >> 8) & 0xFF);
            b += static_cast<int>(p & 0xFF);
          }
        // The sums are four times the average: the shift takes two more bits.
        cb[x / 2] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
        cr[x / 2] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
      }
    }
  }

  double frame_time_us(int64_t index) const {
    return static_cast<double>(index) * Machine::kFrameMicroseconds * (half_ ? 2 : 1);
  }

  // The output frame that a picture from `us` on first shows in.
  int64_t frame_index(uint64_t us) const {
    const double step = Machine::kFrameMicroseconds * (half_ ? 2 : 1);
    // Picture times are whole microseconds on the frame grid: within a
    // microsecond of a frame time is that frame.
    return static_cast<int64_t>(std::ceil((static_cast<double>(us) - 1.0) / step));
  }

  // Sends the pending picture at its frame, and again within every second until
  // `next` (where the next picture starts): a frame is sent only when the
  // picture changes, on the machine's frame times, as the GIF does. Sending
  // all 59.92 a second would cost the encoder four times the work for frames
  // that say nothing; the repeats keep players that seek on their feet. The
  // sound up to each frame goes first, so the two streams come out interleaved.
  void send_frames_until(int64_t next) {
    // The most output frames that last no more than a second: 59 at the
    // machine's rate, 29 at half of it (a count of machine frames would
    // leave two seconds between repeats at half rate).
    const auto repeat = static_cast<int64_t>(1e6 / (Machine::kFrameMicroseconds * (half_ ? 2 : 1)));
    for (int64_t index = pending_; index < next; index += repeat) {
      audio_until(static_cast<uint64_t>(frame_time_us(index)), false);
      frame_->pts = index;
      send(video_, video_stream_, frame_);
    }
  }

  void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "cannot encode");
    for (;;) {
      const int result = avcodec_receive_packet(codec, packet_);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      check(result, "cannot encode");
      av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      check(av_interleaved_write_frame(format_, packet_), "");
    }
  }

  // The speaker's square waves, each from its own start, up to `us`; the
  // tones that start before `us` are all known by then, since a tone is
  // made no later than it starts. Whole encoder frames are sent; at the end
  // the last part frame too.
  void audio_until(uint64_t us, bool last) {
    const auto until = static_cast<int64_t>(static_cast<double>(us) * kSampleRate / 1e6);
    while (made_ + static_cast<int64_t>(pcm_.size()) < until) {
      const int64_t i = made_ + static_cast<int64_t>(pcm_.size());
      pcm_.push_back(sample_at(i));
    }
    while (static_cast<int>(pcm_.size()) >= frame_samples_) send_samples(frame_samples_);
    if (last && !pcm_.empty()) {
      const bool short_ok = (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) ||
                            (audio_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      if (!short_ok) pcm_.resize(static_cast<size_t>(frame_samples_), 0.0f);
      send_samples(static_cast<int>(pcm_.size()));
    }
  }

  float sample_at(int64_t i) {
    const double t_us = static_cast<double>(i) * 1e6 / kSampleRate;
    while (!tones_.empty() && static_cast<double>(tones_.front().end_us()) <= t_us) tones_.erase(tones_.begin());
    for (const Tone& tone : tones_) {
      if (static_cast<double>(tone.start_us) > t_us) break;
      if (tone.hertz <= 0 || tone.hertz * 2 >= kSampleRate) return 0.0f;
      const double phase = std::fmod((t_us - static_cast<double>(tone.start_us)) * 1e-6 * tone.hertz, 1.0);
      return phase < 0.5 ? kLoudness : -kLoudness;
    }
    return 0.0f;
  }

  void send_samples(int count) {
    av_frame_unref(samples_);
    samples_->format = audio_->sample_fmt;
    samples_->sample_rate = kSampleRate;
    samples_->nb_samples = count;
    check(av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout), "");
    check(av_frame_get_buffer(samples_, 0), "");
    for (int i = 0; i < count; ++i) {
      const float v = pcm_[static_cast<size_t>(i)];
      if (audio_->sample_fmt == AV_SAMPLE_FMT_FLT || audio_->sample_fmt == AV_SAMPLE_FMT_FLTP)
        reinterpret_cast<float*>(samples_->data[0])[i] = v;
      else
        reinterpret_cast<int16_t*>(samples_->data[0])[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
    }
    samples_->pts = made_;
    made_ += count;
    pcm_.erase(pcm_.begin(), pcm_.begin() + count);
    send(audio_, audio_stream_, samples_);
  }

  int fd_;
  std::string path_;
  Kind kind_;
  bool half_;
  PictureShape shape_;
  int width_ = 0, height_ = 0;
  bool lossless_ = false;
  int write_errno_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* samples_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool have_picture_ = false;
  int64_t pending_ = 0;  // the frame at which the picture in frame_ starts
  std::vector<Tone> tones_;   // those not yet over, in time order
  std::vector<float> pcm_;    // made and not yet sent
  int64_t made_ = 0;          // samples sent
  int frame_samples_ = 1024;
};

}  // namespace

}  // namespace cga::recording

extern "C" __attribute__((visibility("default"))) cga::recording::Encoder* cga_make_video_encoder(
    int fd, bool seekable, const cga::recording::Settings* settings, std::string* error) {
  // Failures come back as return codes and are reported in one line; the
  // libraries' own chatter on stderr is not wanted.
  av_log_set_level(AV_LOG_QUIET);
  try {
    return new cga::recording::VideoEncoder(fd, seekable, *settings);
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}
