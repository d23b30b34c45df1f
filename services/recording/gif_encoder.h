// An animated GIF of the pictures: one global palette of the adapter's 16
// colours (the pictures use no others, so nothing is dithered), each
// picture's delay from machine time, and only the rectangle that changed.
#pragma once

#include <memory>

#include "recording/encoder.h"

namespace cga::recording {

// Writes to `fd`, which stays the caller's.
std::unique_ptr<Encoder> make_gif_encoder(int fd, const std::string& path);

}  // namespace cga::recording
