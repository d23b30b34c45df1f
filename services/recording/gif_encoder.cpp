// SPDX-License-Identifier: GPL-2.0-or-later
// The GIF encoder module (see encoder_modules.h): giflib.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "display/display.h"
#include "recording/encoder_modules.h"

namespace cga::recording {

namespace {

// GIF counts time in hundredths of a second. Each picture's start is
// rounded to that step and a delay is the difference of two rounded starts,
// so the rounding never adds up: the last picture ends within 5 ms of the
// machine time it stands for.
int64_t centiseconds(uint64_t us) { return static_cast<int64_t>((us + 5000) / 10000); }

// Browsers show a delay under 2 hundredths as a tenth of a second, which
// would slow a picture that changes every frame to a crawl; a picture that
// would last under 20 ms gives way to the one after it (at most 10 ms early).
constexpr int64_t kShortestDelay = 2;
constexpr int64_t kLongestDelay = 65535;

class GifEncoder : public Encoder {
 public:
  GifEncoder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  ~GifEncoder() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }

  void picture(const Picture& picture, uint64_t us) override {
    const int64_t start = centiseconds(us);
    if (!pending_.pixels.empty() && start - pending_start_ >= kShortestDelay) {
      write_pending(start - pending_start_);
      pending_start_ = start;
    } else if (pending_.pixels.empty()) {
      pending_start_ = start;
    }
    index_picture(picture);
  }

  void tone(const Tone&) override {}

  void finish(uint64_t end_us) override {
    if (pending_.pixels.empty()) throw std::runtime_error("cannot write " + path_ + ": no picture was recorded");
    write_pending(std::max<int64_t>(1, centiseconds(end_us) - pending_start_));
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) fail(error);
    flush();
  }

 private:
  struct Indexed {
    int width = 0, height = 0;
    std::vector<GifPixelType> pixels;
  };

  static int write_out(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* self = static_cast<GifEncoder*>(gif->UserData);
    self->buffer_.insert(self->buffer_.end(), bytes, bytes + length);
    if (self->buffer_.size() >= (1u << 16) && !self->flush_quietly()) return 0;
    return length;
  }

  bool flush_quietly() {
    size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        write_errno_ = n < 0 ? errno : ENOSPC;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return true;
  }

  void flush() {
    if (!flush_quietly()) fail(0);
  }

  [[noreturn]] void fail(int gif_error) {
    if (write_errno_ != 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(write_errno_));
    const char* text = GifErrorString(gif_error);
    throw std::runtime_error("cannot write " + path_ + ": " + (text ? text : "GIF error"));
  }

  void check(int result) {
    if (result != GIF_OK) fail(gif_ != nullptr ? gif_->Error : 0);
  }

  uint8_t index_of(uint32_t rgb) {
    if (rgb == last_rgb_) return last_index_;
    // A colour outside the palette (there should be none) takes the nearest.
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
      const long dr = static_cast<long>((rgb >> 16) & 0xFF) - static_cast<long>((kPalette[i] >> 16) & 0xFF);
      const long dg = static_cast<long>((rgb >> 8) & 0xFF) - static_cast<long>((kPalette[i] >> 8) & 0xFF);
      const long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(kPalette[i] & 0xFF);
      const long distance = dr * dr + dg * dg + db * db;
      if (best_distance < 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
      if (distance == 0) break;
    }
    last_rgb_ = rgb;
    last_index_ = static_cast<uint8_t>(best);
    return last_index_;
  }

  // The picture as palette indices, into `pending_`: the rows that can
  // have changed are looked up again.
  void index_picture(const Picture& picture) {
    const std::vector<uint32_t>& pixels = *picture.pixels;
    const bool fresh = pending_.pixels.size() != pixels.size();
    pending_.width = picture.width;
    pending_.height = picture.height;
    pending_.pixels.resize(pixels.size());
    const auto w = static_cast<size_t>(picture.width);
    const size_t first = fresh ? 0 : static_cast<size_t>(picture.first_row);
    const size_t last = fresh ? static_cast<size_t>(picture.height - 1) : static_cast<size_t>(picture.last_row);
    for (size_t i = first * w; i < (last + 1) * w; ++i) pending_.pixels[i] = index_of(pixels[i]);
    dirty_first_ = std::min(dirty_first_, static_cast<int>(first));
    dirty_last_ = std::max(dirty_last_, static_cast<int>(last));
  }

  void open(int width, int height) {
    int error = 0;
    gif_ = EGifOpen(this, &GifEncoder::write_out, &error);
    if (gif_ == nullptr) fail(error);
    EGifSetGifVersion(gif_, true);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i)
      colours[i] = {static_cast<GifByteType>(kPalette[i] >> 16), static_cast<GifByteType>(kPalette[i] >> 8),
                    static_cast<GifByteType>(kPalette[i])};
    // The frame itself (asked for with --record-shape frame): its pixels'
    // shape in the screen's aspect byte, (12 + 15) / 64 = 0.42 for 5 / 12.
    // Few viewers honour it; the 4:3 picture, square pixels, needs none.
    if (width == Frame::kWidth && height == Frame::kHeight) gif_->AspectByte = 12;
    ColorMapObject* map = GifMakeMapObject(16, colours);
    const int result = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
    GifFreeMapObject(map);
    check(result);
    // Played over and over, as shared animations are.
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"));
    const GifByteType loop[3] = {1, 0, 0};
    check(EGifPutExtensionBlock(gif_, 3, loop));
    check(EGifPutExtensionTrailer(gif_));
    canvas_.assign(static_cast<size_t>(width) * height, 0xFF);
  }

  void put_image(int left, int top, int width, int height, int64_t delay) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
    check(EGifPutImageDesc(gif_, left, top, width, height, false, nullptr));
    for (int y = top; y < top + height; ++y)
      check(EGifPutLine(gif_, canvas_.data() + static_cast<size_t>(y) * pending_.width + left, width));
  }

  // Writes the pending picture, the rectangle of it that differs from what
  // the GIF shows already, to be shown for `delay` hundredths.
  void write_pending(int64_t delay) {
    const int w = pending_.width, h = pending_.height;
    if (gif_ == nullptr) open(w, h);
    int left = w, right = -1, top = h, bottom = -1;
    // Only the rows that the pictures since the last frame touched.
    for (int y = std::max(dirty_first_, 0); y <= std::min(dirty_last_, h - 1); ++y) {
      const GifPixelType* now = pending_.pixels.data() + static_cast<size_t>(y) * w;
      const GifPixelType* shown = canvas_.data() + static_cast<size_t>(y) * w;
      if (std::memcmp(now, shown, static_cast<size_t>(w)) == 0) continue;
      top = std::min(top, y);
      bottom = y;
      int x0 = 0, x1 = w - 1;
      while (now[x0] == shown[x0]) ++x0;
      while (now[x1] == shown[x1]) --x1;
      left = std::min(left, x0);
      right = std::max(right, x1);
    }
    if (bottom >= 0)
      std::copy(pending_.pixels.begin() + static_cast<ptrdiff_t>(top) * w,
                pending_.pixels.begin() + static_cast<ptrdiff_t>(bottom + 1) * w,
                canvas_.begin() + static_cast<ptrdiff_t>(top) * w);
    dirty_first_ = h;
    dirty_last_ = -1;
    // Nothing changed (a picture that came back within 20 ms): one pixel
    // that stays as it was carries the delay.
    if (bottom < 0) left = right = top = bottom = 0;
    int64_t left_over = delay;
    put_image(left, top, right - left + 1, bottom - top + 1, std::min(left_over, kLongestDelay));
    for (left_over -= kLongestDelay; left_over > 0; left_over -= kLongestDelay)
      put_image(0, 0, 1, 1, std::min(left_over, kLongestDelay));
  }

  int fd_;
  std::string path_;
  GifFileType* gif_ = nullptr;
  std::vector<GifByteType> buffer_;
  int write_errno_ = 0;
  Indexed pending_;
  int64_t pending_start_ = 0;
  int dirty_first_ = 1 << 30, dirty_last_ = -1;  // rows of pending_ that may differ from canvas_
  std::vector<GifPixelType> canvas_;  // what the GIF shows after the frames written
  uint32_t last_rgb_ = 0xFFFFFFFF;
  uint8_t last_index_ = 0;
};

}  // namespace

}  // namespace cga::recording

extern "C" __attribute__((visibility("default"))) cga::recording::Encoder* cga_make_gif_encoder(int fd,
                                                                                              const std::string* path,
                                                                                              std::string* error) {
  try {
    return new cga::recording::GifEncoder(fd, *path);
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}
