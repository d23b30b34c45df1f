// SPDX-License-Identifier: GPL-2.0-or-later
// PNG encoding lives in a module of its own (libpng and zlib), opened the
// first time a PNG is written: the runs that write none never load them.
#pragma once

#include <cstdint>
#include <string>

namespace cga {

// The module's one entry point: `width` x `height` pixels of 3 bytes (red,
// green, blue) a row after another, encoded into `*png`; false with
// `*error` set to one line.
using EncodePngFn = bool (*)(const uint8_t* rgb, int width, int height, std::string* png, std::string* error);
inline constexpr const char* kPngModuleName = "cga-png.so";
inline constexpr const char* kPngModuleEntry = "cga_encode_png";

}  // namespace cga
