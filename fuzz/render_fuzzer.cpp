// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer over any registers and memory: a whole frame of the
// adapter's 16 colours, the same whether drawn fresh or over an old frame;
// screen text read from any geometry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0: the BIOS mode to start from (bits 0-1) and whether the next 20
  // bytes replace its registers (bit 2); 8 bytes of frame count; then memory.
  if (size < 1) return 0;
  cga::VideoAdapter video;
  video.load_mode(static_cast<cga::VideoMode>(data[0] & 3));
  size_t at = 1;
  if ((data[0] & 4) && size >= at + 20) {
    std::memcpy(video.crtc.data(), data + at, cga::kCrtcRegisterCount);
    video.crtc_index = data[at + 18];
    video.mode_control = data[at + 19];
    at += 20;
    if (size > at) video.color_select = data[at++];
  }
  uint64_t frame_count = 0;
  if (size >= at + 8) {
    std::memcpy(&frame_count, data + at, 8);
    at += 8;
  }
  std::copy_n(data + at, std::min(size - at, video.memory.size()), video.memory.begin());

  const cga::Frame fresh = cga::render(video, frame_count);
  for (const uint32_t pixel : fresh.pixels)
    if (std::find(cga::kPalette.begin(), cga::kPalette.end(), pixel) == cga::kPalette.end()) std::abort();
  static cga::Frame reused;
  cga::render(video, frame_count, reused);
  if (!(reused == fresh)) std::abort();
  // Any geometry the registers describe can be read as text.
  (void)cga::screen_rows(video);
  return 0;
}
