// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/video.h"

#include <algorithm>
#include <cstddef>

namespace cga {

namespace {

// CRTC tables of the PC's video services (facts sheet: HelpPC values).
constexpr std::array<uint8_t, 16> kCrtc40 = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                                             0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kCrtc80 = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                                             0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kCrtcGraphics = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                                   0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};

}  // namespace

void VideoAdapter::reset() {
  memory.fill(0);
  crtc.fill(0);
  crtc_index = 0;
  load_mode(VideoMode::text80);
}

void VideoAdapter::load_mode(VideoMode mode) {
  // The CRTC table, 3D8 and 3D9 of each mode.
  struct Setting {
    const std::array<uint8_t, 16>* crtc;
    uint8_t mode_control;
    uint8_t color_select;
  };
  static constexpr std::array<Setting, 4> kSettings = {{
      {&kCrtc40, 0x28, 0x30},        // text40
      {&kCrtc80, 0x29, 0x30},        // text80
      {&kCrtcGraphics, 0x2A, 0x30},  // graphics320
      {&kCrtcGraphics, 0x1E, 0x3F},  // graphics640
  }};
  const Setting& setting = kSettings[static_cast<std::size_t>(mode)];
  mode_control = setting.mode_control;
  color_select = setting.color_select;
  std::copy(setting.crtc->begin(), setting.crtc->end(), crtc.begin());
}

bool VideoAdapter::port_out(uint16_t port, uint8_t value) {
  if (port < 0x3D0 || port > 0x3DF) return false;
  if (port <= 0x3D7) {
    // 3D0/3D2/3D4/3D6 decode as the index register, the odd ones as data.
    if ((port & 1) == 0) {
      crtc_index = value;
    } else {
      const uint8_t reg = crtc_index & 0x1F;
      // R16 and R17 are the read-only light-pen latch; writes to them or to
      // the unused indexes 18-31 are dropped by the chip.
      if (reg < 16) crtc[reg] = value;
    }
    return true;
  }
  if (port == 0x3D8) mode_control = value;
  if (port == 0x3D9) color_select = value;
  // 3DA is read-only status, 3DB/3DC the light-pen latch: nothing to keep.
  return true;
}

void VideoAdapter::set_cursor_address(uint16_t address) {
  crtc[14] = static_cast<uint8_t>((address >> 8) & 0x3F);
  crtc[15] = static_cast<uint8_t>(address & 0xFF);
}

}  // namespace cga
