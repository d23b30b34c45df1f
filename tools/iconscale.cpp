// iconscale FRAME.png ICON.png SIZE: a square icon of SIZE pixels from a
// screenshot of the adapter's frame. The frame is shown as the colour
// monitor showed it, 4:3, so it fills the icon's width and three quarters
// of its height, centred on a transparent square. Each icon pixel is the
// mean of the frame pixels it covers (weighted by how much of each), so text
// and pegs shrink into their colours rather than flicker in and out.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// For each destination index, the source indices it covers and their weights.
struct Tap {
  int index;
  double weight;
};
std::vector<std::vector<Tap>> taps(int source, int destination) {
  std::vector<std::vector<Tap>> out(static_cast<size_t>(destination));
  const double step = static_cast<double>(source) / destination;
  for (int d = 0; d < destination; ++d) {
    const double from = d * step, to = (d + 1) * step;
    for (int s = static_cast<int>(std::floor(from)); s < source && s < to; ++s) {
      const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
      if (covered > 0) out[static_cast<size_t>(d)].push_back({s, covered / step});
    }
  }
  return out;
}

Image icon(const Image& frame, int size) {
  const int width = size, height = (size * 3 + 2) / 4;
  const auto across = taps(frame.width, width), down = taps(frame.height, height);
  Image out;
  out.width = out.height = size;
  out.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
  const int top = (size - height) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (const Tap& row : down[static_cast<size_t>(y)]) {
        for (const Tap& column : across[static_cast<size_t>(x)]) {
          const unsigned char* p = &frame.rgba[(static_cast<size_t>(row.index) * frame.width + column.index) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += p[c] * row.weight * column.weight;
        }
      }
      unsigned char* q = &out.rgba[(static_cast<size_t>(top + y) * size + x) * 4];
      for (int c = 0; c < 4; ++c) q[c] = static_cast<unsigned char>(std::lround(std::min(255.0, sum[c])));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: iconscale FRAME.png ICON.png SIZE\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[3], &end, 10);
  if (*end != '\0' || size < 4 || size > 4096) {
    std::fprintf(stderr, "iconscale: the size must be a number of pixels from 4 to 4096, not '%s'\n", argv[3]);
    return 2;
  }
  try {
    write_png(argv[2], icon(read_png(argv[1]), static_cast<int>(size)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "iconscale: %s\n", e.what());
    return 1;
  }
  return 0;
}
