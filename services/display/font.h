// SPDX-License-Identifier: GPL-2.0-or-later
// The 8x8 character set the adapter draws with: 256 glyphs, 8 rows each, the
// leftmost pixel in bit 7. Drawn in font.txt, this project's own; tools/fontgen
// compiles the drawing into this table at build time.
#pragma once

#include <array>
#include <cstdint>

namespace cga {

extern const std::array<std::array<uint8_t, 8>, 256> kFont;

}  // namespace cga
