// SPDX-License-Identifier: GPL-2.0-or-later
// The GIF writer over any run of pictures: what it writes, read back with
// giflib, shows the pictures in order (those closer than its shortest
// delay merged into the later one), ends on the last picture, and lasts
// from the first picture to the end.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "recording/encoder_modules.h"

namespace {

std::string path;

// Every frame of the GIF as whole pictures (each image laid over the one
// before, as its disposal says), with its delay in hundredths.
struct Shown {
  std::vector<std::vector<uint32_t>> frames;
  std::vector<int> delays;
  int width = 0, height = 0;
};

bool read_back(Shown& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->SColorMap == nullptr) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<uint32_t> canvas(static_cast<size_t>(out.width) * out.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > out.width || d.Top + d.Height > out.height) std::abort();
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const GifByteType index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
        if (index >= map->ColorCount) std::abort();
        const GifColorType c = map->Colors[index];
        canvas[static_cast<size_t>(d.Top + y) * out.width + d.Left + x] =
            static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
      }
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK || control.DisposalMode != DISPOSE_DO_NOT) std::abort();
    out.frames.push_back(canvas);
    out.delays.push_back(control.DelayTime);
  }
  DGifCloseFile(gif, &error);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/cga-fuzz-gif-XXXXXX";
  if (::mkdtemp(name) == nullptr) std::abort();
  path = std::string(name) + "/run.gif";
  return 0;
}

// Bytes 0-1: width and height (1 to 64, 1 to 32). Then pictures, each:
// a byte of time since the one before (in 5 ms steps), a byte for the rows
// it changes, then colour numbers for those rows (the adapter's 16). The
// last byte: how long after the last picture the recording ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 32;
  const size_t area = static_cast<size_t>(width) * height;
  size_t at = 2;
  const uint64_t end_gap = 5000ull * data[size - 1];
  --size;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  std::unique_ptr<cga::recording::Encoder> encoder = cga::recording::make_gif_encoder(fd, path);
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<uint64_t> times;
  auto pixels = std::make_shared<std::vector<uint32_t>>(area, cga::kPalette[0]);
  uint64_t now = 0;
  while (at + 2 <= size && pictures.size() < 64) {
    now += 5000ull * data[at];
    int first = data[at + 1] % height, last = first + (data[at + 1] / height) % (height - first);
    at += 2;
    if (pictures.empty()) first = 0, last = height - 1;  // the first is whole
    for (size_t i = static_cast<size_t>(first) * width; i < static_cast<size_t>(last + 1) * width; ++i)
      (*pixels)[i] = cga::kPalette[at < size ? data[at++] % 16 : 0];
    cga::recording::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = pixels;
    picture.first_row = first;
    picture.last_row = last;
    encoder->picture(picture, now);
    pictures.push_back(*pixels);
    times.push_back(now);
  }
  if (pictures.empty()) {
    ::close(fd);
    return 0;
  }
  encoder->finish(now + end_gap);
  encoder.reset();
  ::close(fd);
  Shown shown;
  if (!read_back(shown)) std::abort();
  if (shown.width != width || shown.height != height || shown.frames.empty()) std::abort();
  // Each frame shown is one of the pictures, in their order, and the last
  // frame is the last picture.
  size_t next = 0;
  for (const auto& frame : shown.frames) {
    while (next < pictures.size() && pictures[next] != frame) ++next;
    if (next == pictures.size()) std::abort();
  }
  if (shown.frames.back() != pictures.back()) std::abort();
  // The frames' delays add up to the recording's length, to a hundredth a frame.
  long total = 0;
  for (const int delay : shown.delays) {
    if (delay < 1) std::abort();
    total += delay;
  }
  const long length = static_cast<long>((now + end_gap - times.front()) / 10000);
  if (total + static_cast<long>(shown.delays.size()) < length || total > length + static_cast<long>(shown.delays.size()) + 1)
    std::abort();
  return 0;
}
