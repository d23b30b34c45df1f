// SPDX-License-Identifier: GPL-2.0-or-later
// Whatever a program writes to the adapter's registers, the picture and the
// screen text are made from the 16 KiB of memory and the font alone, with
// nothing left over from an earlier frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "display/display.h"

namespace cga {
namespace {

// Register values with the edges of every field well represented.
uint8_t register_byte(std::mt19937& rng) {
  static constexpr uint8_t edges[] = {0x00, 0x01, 0x07, 0x08, 0x1F, 0x20, 0x3F, 0x7F, 0x80, 0xFF};
  std::uniform_int_distribution<int> pick(0, 2);
  if (pick(rng) == 0) return edges[std::uniform_int_distribution<size_t>(0, std::size(edges) - 1)(rng)];
  return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
}

TEST(RenderFuzz, AnyRegistersAndMemoryGiveAFrameOfAdapterColours) {
  std::mt19937 rng(0x6845);
  const std::set<uint32_t> colours(kPalette.begin(), kPalette.end());
  Frame reused;
  for (int round = 0; round < 300; ++round) {
    VideoAdapter v;
    for (auto& byte : v.memory) byte = static_cast<uint8_t>(rng());
    for (auto& reg : v.crtc) reg = register_byte(rng);
    v.crtc_index = register_byte(rng);
    v.mode_control = register_byte(rng);
    v.color_select = register_byte(rng);
    const uint64_t frame_count = rng() % 4 == 0 ? ~uint64_t{0} - rng() % 64 : rng();

    const Frame fresh = render(v, frame_count);
    std::fill(reused.pixels.begin(), reused.pixels.end(), 0x123456u);
    render(v, frame_count, reused);
    ASSERT_EQ(fresh, reused) << "round " << round;
    ASSERT_EQ(fresh.pixels.size(), static_cast<size_t>(Frame::kWidth * Frame::kHeight));
    for (const uint32_t pixel : fresh.pixels) ASSERT_TRUE(colours.count(pixel)) << std::hex << pixel;
    if (!(v.mode_control & mode_bits::enable)) {
      ASSERT_TRUE(std::all_of(fresh.pixels.begin(), fresh.pixels.end(), [](uint32_t p) { return p == 0; }));
    }

    const auto rows = screen_rows(v);
    if (v.graphics()) {
      ASSERT_EQ(rows.size(), 25u);
    } else {
      const TextGeometry g = text_geometry(v);
      ASSERT_EQ(rows.size(), static_cast<size_t>(g.rows));
      for (const auto& row : rows) ASSERT_EQ(row.size(), static_cast<size_t>(g.columns));
    }
  }
}

}  // namespace
}  // namespace cga
