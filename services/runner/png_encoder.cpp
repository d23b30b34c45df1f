// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG module (see png_module.h): libpng's simplified writer, to memory.
#include <png.h>

#include <cstring>
#include <exception>

#include "runner/png_module.h"

// Encodes tightly packed RGB rows in two libpng passes, one to measure and one to write, and turns
// a libpng failure or a standard exception into false with a message.
extern "C" __attribute__((visibility("default"))) bool cga_encode_png(const uint8_t* rgb, int width, int height,
                                                                      std::string* png, std::string* error) {
  try {
    png_image image;
    // libpng needs the `opaque` pointer null on entry.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only stores the byte count in `size`; row stride 0 means packed
    // rows, so 640 pixels take 1920 bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb, 0, nullptr)) {
      *error = image.message;
      return false;
    }
    png->assign(size, '\0');
    if (!png_image_write_to_memory(&image, png->data(), &size, 0, rgb, 0, nullptr)) {
      *error = image.message;
      return false;
    }
    png->resize(size);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}
