// SPDX-License-Identifier: GPL-2.0-or-later
// The colour graphics adapter: 16 KiB of video memory, the 6845 CRT controller
// and the two write-only registers at 3D8 (mode control) and 3D9 (colour select).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/video_memory.h"

namespace cga {

inline constexpr int kCrtcRegisterCount = 18;     // R0 to R17

// Mode control register (3D8) bits.
namespace mode_bits {
inline constexpr uint8_t hires_text = 0x01;  // 80 columns (0: 40)
inline constexpr uint8_t graphics = 0x02;    // 320x200 graphics
inline constexpr uint8_t bw = 0x04;          // colour burst off; in 320x200 the cyan/red/white set
inline constexpr uint8_t enable = 0x08;      // video on
inline constexpr uint8_t hires_gfx = 0x10;   // 640x200 graphics (with `graphics`)
inline constexpr uint8_t blink = 0x20;       // attribute bit 7 blinks (0: bright background)
}  // namespace mode_bits

// What a BIOS mode set loads: the CRTC table, 3D8 and 3D9.
enum class VideoMode { text40, text80, graphics320, graphics640 };

struct VideoAdapter {
  VideoMemory memory;
  std::array<uint8_t, kCrtcRegisterCount> crtc{};
  uint8_t crtc_index = 0;     // last value written to 3D4 (only the low 5 bits select)
  uint8_t mode_control = 0;   // 3D8
  uint8_t color_select = 0;   // 3D9: border / background in bits 0-3, bit 4 intensity, bit 5 palette

  void reset();
  // Loads the registers the PC's video services load for the mode; leaves memory alone.
  void load_mode(VideoMode mode);

  // Port I/O for 3D0-3DF; returns false when the port is not the adapter's.
  bool port_out(uint16_t port, uint8_t value);

  // Helpers over the registers; the display recomputes everything from these.
  bool graphics() const { return mode_control & mode_bits::graphics; }
  bool hires_graphics() const { return graphics() && (mode_control & mode_bits::hires_gfx); }
  int border() const { return color_select & 0x0F; }
  uint16_t start_address() const { return static_cast<uint16_t>(((crtc[12] & 0x3F) << 8) | crtc[13]); }
  uint16_t cursor_address() const { return static_cast<uint16_t>(((crtc[14] & 0x3F) << 8) | crtc[15]); }
  void set_cursor_address(uint16_t address);
  // Graphics memory in the PC's own layout: even pixel rows from offset 0,
  // odd ones from 2000 hex, 80 bytes a row, `bits` a pixel (2 in 320x200,
  // 1 in 640x200) with the leftmost pixel in the highest bits of its byte.
  static int graphics_row_offset(int y) { return (y & 1) * 0x2000 + (y >> 1) * 80; }
  int pixel(int x, int y, int bits) const {
    const int per_byte = 8 / bits;
    const int shift = 8 - bits * (x % per_byte + 1);
    return (memory[static_cast<std::size_t>(graphics_row_offset(y) + x / per_byte)] >> shift) & ((1 << bits) - 1);
  }
  void set_pixel(int x, int y, int bits, int value) {
    const int per_byte = 8 / bits;
    const int shift = 8 - bits * (x % per_byte + 1);
    const int mask = (1 << bits) - 1;
    uint8_t& byte = memory[static_cast<std::size_t>(graphics_row_offset(y) + x / per_byte)];
    byte = static_cast<uint8_t>((byte & ~(mask << shift)) | ((value & mask) << shift));
  }

  // R10 bit 5 hides the cursor (the PC's services set 20 hex for no cursor).
  bool cursor_hidden() const { return (crtc[10] & 0x20) != 0; }
};

// What a look at the adapter keeps to tell, at the next, whether its picture
// may have changed: the count of memory writes (the memory keeps it) and the
// registers, which are few.
struct AdapterLook {
  uint64_t memory_writes = 0;
  std::array<uint8_t, kCrtcRegisterCount> crtc{};
  uint8_t mode_control = 0;
  uint8_t color_select = 0;

  static AdapterLook of(const VideoAdapter& video) {
    return {video.memory.changes(), video.crtc, video.mode_control, video.color_select};
  }
  // Whether `video` still looks as this look saw it: the same as comparing
  // with AdapterLook::of(video), without making one (the clock asks at
  // every frame start while a wait-text waits).
  bool still(const VideoAdapter& video) const {
    static_assert(kCrtcRegisterCount == 18);
    if (video.memory.changes() != memory_writes) return false;
    uint64_t wa[2], wb[2];
    std::memcpy(wa, crtc.data(), 16);
    std::memcpy(wb, video.crtc.data(), 16);
    return ((wa[0] ^ wb[0]) | (wa[1] ^ wb[1])) == 0 && crtc[16] == video.crtc[16] && crtc[17] == video.crtc[17] &&
           mode_control == video.mode_control && color_select == video.color_select;
  }
  // Compared in a few words: a look is taken at every frame.
  friend bool operator==(const AdapterLook& a, const AdapterLook& b) {
    static_assert(kCrtcRegisterCount == 18);
    uint64_t wa[2], wb[2];
    std::memcpy(wa, a.crtc.data(), 16);
    std::memcpy(wb, b.crtc.data(), 16);
    return a.memory_writes == b.memory_writes && wa[0] == wb[0] && wa[1] == wb[1] && a.crtc[16] == b.crtc[16] &&
           a.crtc[17] == b.crtc[17] && a.mode_control == b.mode_control && a.color_select == b.color_select;
  }
};

}  // namespace cga
