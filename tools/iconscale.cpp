// SPDX-License-Identifier: GPL-2.0-or-later
// iconscale FRAME.png ICON.png SIZE X Y W H: a square icon of SIZE pixels,
// the crop of W by H frame pixels at (X, Y) of a screenshot of the
// adapter's frame (704 x 240, its pixels 2.2 times as tall as wide on the
// monitor), scaled by whole pixels in each direction: each frame pixel
// becomes a block of icon pixels, or each block of frame pixels one icon
// pixel, the colour most of the block has (a tie to the colour rarer in the
// crop, the drawing rather than its ground). So the icon holds the frame's
// own colours, the adapter's 16, and every edge stays sharp: never a mean of
// colours that smears text and pegs. The crop must look about square on the
// monitor, so that circles stay round.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/output_file.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // 4 bytes a pixel
};

Image read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error(path + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    throw std::runtime_error(path + ": " + image.message);
  return out;
}

void write_png(const std::string& path, const Image& in) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(in.width);
  image.height = static_cast<png_uint_32>(in.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, in.rgba.data(), 0, nullptr))
    throw std::runtime_error(path + ": " + image.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, in.rgba.data(), 0, nullptr))
    throw std::runtime_error(path + ": " + image.message);
  bytes.resize(size);
  // Whole or not at all, so a failed build leaves no half icon that a later
  // build would take as done.
  cga::write_file(path, bytes);
}

// How SIZE icon pixels take `length` frame pixels: each frame pixel made
// `up` icon pixels, or each `down` frame pixels made one.
struct Scale {
  int up = 1, down = 1;
};
Scale scale_of(int length, int size, const char* what) {
  if (size >= length && size % length == 0) return {size / length, 1};
  if (length > size && length % size == 0) return {1, length / size};
  throw std::runtime_error(std::string("the crop's ") + what + " " + std::to_string(length) +
                           " is no whole number of pixels to or from " + std::to_string(size));
}

uint32_t colour_at(const Image& image, int x, int y) {
  const unsigned char* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

Image icon(const Image& frame, int size, int left, int top, int width, int height) {
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > frame.width || top + height > frame.height)
    throw std::runtime_error("the crop " + std::to_string(width) + "x" + std::to_string(height) + " at (" +
                             std::to_string(left) + ", " + std::to_string(top) + ") is not within the " +
                             std::to_string(frame.width) + "x" + std::to_string(frame.height) + " frame");
  // 4:3 shown from 704 x 240: a frame pixel is (3 / 240) / (4 / 704) = 2.2
  // times as tall as wide.
  const double shape = width / (height * 2.2);
  if (shape < 0.8 || shape > 1.25)
    throw std::runtime_error("the crop " + std::to_string(width) + "x" + std::to_string(height) +
                             " is not about square on the monitor (" + std::to_string(shape) + " wide to 1 tall)");
  const Scale across = scale_of(width, size, "width"), down = scale_of(height, size, "height");
  std::map<uint32_t, long> in_crop;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) ++in_crop[colour_at(frame, x, y)];
  Image out;
  out.width = out.height = size;
  out.rgba.assign(static_cast<size_t>(size) * size * 4, 255);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The block of frame pixels this icon pixel shows (one, when enlarged).
      const int x0 = left + x / across.up * across.down, y0 = top + y / down.up * down.down;
      std::map<uint32_t, int> block;
      for (int v = y0; v < y0 + down.down; ++v)
        for (int u = x0; u < x0 + across.down; ++u) ++block[colour_at(frame, u, v)];
      uint32_t colour = block.begin()->first;
      for (const auto& [candidate, count] : block) {
        const int best = block[colour];
        if (count > best || (count == best && in_crop[candidate] < in_crop[colour])) colour = candidate;
      }
      unsigned char* q = &out.rgba[(static_cast<size_t>(y) * size + x) * 4];
      q[0] = static_cast<unsigned char>(colour >> 16);
      q[1] = static_cast<unsigned char>(colour >> 8);
      q[2] = static_cast<unsigned char>(colour);
    }
  }
  return out;
}

}  // namespace

// A number of pixels from `low` to `high`, or an error naming `what`.
int pixels(const char* text, int low, int high, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high)
    throw std::invalid_argument(std::string("the ") + what + " must be a number of pixels from " + std::to_string(low) +
                                " to " + std::to_string(high) + ", not '" + text + "'");
  return static_cast<int>(value);
}

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: iconscale FRAME.png ICON.png SIZE X Y W H\n");
    return 2;
  }
  int size = 0, x = 0, y = 0, width = 0, height = 0;
  try {
    size = pixels(argv[3], 4, 4096, "size");
    x = pixels(argv[4], 0, 4096, "crop's left");
    y = pixels(argv[5], 0, 4096, "crop's top");
    width = pixels(argv[6], 1, 4096, "crop's width");
    height = pixels(argv[7], 1, 4096, "crop's height");
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "iconscale: %s\n", e.what());
    return 2;
  }
  try {
    write_png(argv[2], icon(read_png(argv[1]), size, x, y, width, height));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "iconscale: %s\n", e.what());
    return 1;
  }
  return 0;
}
