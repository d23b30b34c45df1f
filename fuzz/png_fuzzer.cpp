// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG writer over any picture: what it writes, read back with libpng,
// is that picture exactly (size, every pixel) with the pixel shape asked
// for in its pHYs chunk.
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/dumps.h"

namespace {

// Set once in LLVMFuzzerInitialize, inside a directory mkdtemp made for this process; the writer
// and read_back both use it for each input.
std::string path;

// The pixels are 0xRRGGBB, row by row from the top, the same layout the writer is given, so the
// two vectors compare directly.
struct Read {
  int width = 0, height = 0;
  png_uint_32 aspect_x = 0, aspect_y = 0;
  std::vector<uint32_t> pixels;
};

bool read_back(Read& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  std::vector<uint8_t> bytes;
  // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  int unit = 0;
  // A missing chunk fails here too. The unknown unit means the two numbers are only a ratio, not
  // pixels per metre.
  if (!png_get_pHYs(png, info, &out.aspect_x, &out.aspect_y, &unit) || unit != PNG_RESOLUTION_UNKNOWN) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  // Whatever form the file has, rows come out as 8-bit RGB. These requests must precede
  // png_read_update_info, which makes the row size below count the converted form: 5 pixels give
  // 15 bytes.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  if (stride != static_cast<size_t>(width) * 3) std::abort();
  bytes.resize(stride * height);
  // The row pointers point into bytes, so it must already have its final size.
  for (png_uint_32 y = 0; y < height; ++y) rows.push_back(bytes.data() + y * stride);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  for (size_t i = 0; i < bytes.size(); i += 3)
    out.pixels.push_back(static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2]);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/cga-fuzz-png-XXXXXX";
  if (::mkdtemp(name) == nullptr) std::abort();
  path = std::string(name) + "/picture.png";
  return 0;
}

// Bytes 0-1: width and height (1 to 256 and 1 to 128); 2-3: the pixel's
// shape; then three bytes a pixel, repeated over the picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = 1 + data[0];
  const int height = 1 + data[1] % 128;
  // Adding 1 keeps both from 1 to 256, never zero.
  const uint32_t aspect_x = 1 + data[2], aspect_y = 1 + data[3];
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // Only whole triples count: size 12 gives 8 / 3 = 2 colours, used alternately, and two bytes
  // left over.
  const size_t colours = (size - 4) / 3;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Without a whole triple the picture stays black, and the remainder below would divide by
    // zero.
    if (colours == 0) break;
    const uint8_t* c = data + 4 + (i % colours) * 3;
    pixels[i] = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
  }
  cga::write_png_pixels(path, width, height, pixels, aspect_x, aspect_y);
  Read back;
  if (!read_back(back)) std::abort();
  if (back.width != width || back.height != height || back.pixels != pixels) std::abort();
  // Compared as numbers, not as a ratio: 2:2 does not pass for 1:1.
  if (back.aspect_x != aspect_x || back.aspect_y != aspect_y) std::abort();
  return 0;
}
