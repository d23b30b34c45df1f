// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/display.h"

namespace cga {

// Each of R, G, B is AA when its bit is set, plus 55 with intensity; colour 6
// has its green cut to 55 by the monitor, giving brown.
const std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace cga
