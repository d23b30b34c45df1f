// The 8x8 character set of the adapter's ROM: 256 glyphs, 8 rows each, the
// leftmost pixel in bit 7. The table is generated at build time.
#pragma once

#include <array>
#include <cstdint>

namespace cga {

extern const std::array<std::array<uint8_t, 8>, 256> kFont;

}  // namespace cga
