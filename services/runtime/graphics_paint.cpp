// `paint`: fills the 4-connected area around a point up to the border
// colour, a scan line at a time.
//
// The screen is first unpacked to a byte a pixel, so the fill's inner loops
// are plain byte compares, then packed back. Filled pixels are marked with a
// value no pixel can have: an area that already holds pixels of the paint
// colour (other than the border) is still filled across them, and no pixel
// is visited twice, so the fill ends on any screen.
#include <vector>

#include "runtime/graphics.h"

namespace cga {

namespace {

constexpr uint8_t kFilled = 0xFF;

struct Seed {
  int x;
  int y;
};

// One scan line of pixels waits for filling as a seed per run of fillable
// pixels in x0..x1 on row y.
void push_runs(const std::vector<uint8_t>& pixels, int width, int y, int x0, int x1, uint8_t border,
               std::vector<Seed>& seeds) {
  const uint8_t* row = pixels.data() + static_cast<size_t>(y) * width;
  bool in_run = false;
  for (int x = x0; x <= x1; ++x) {
    const bool open = row[x] != border && row[x] != kFilled;
    if (open && !in_run) seeds.push_back({x, y});
    in_run = open;
  }
}

}  // namespace

void paint(float x, float y, Arg colour, Arg border) {
  Runtime& rt = Runtime::enter();
  Canvas canvas = Canvas::of(rt, "paint");
  const int sx = coordinate_argument("paint", "x", x);
  const int sy = coordinate_argument("paint", "y", y);
  const int fill = canvas.colour_argument("paint", "colour", colour);
  // The border left out is the paint colour itself.
  const int edge = border ? canvas.colour_argument("paint", "border", border) : fill;
  if (!canvas.on_screen(sx, sy) || canvas.get(sx, sy) == edge) return;

  const int width = canvas.width();
  const int height = canvas.height();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int py = 0; py < height; ++py) canvas.unpack_row(py, pixels.data() + static_cast<size_t>(py) * width);

  const auto b = static_cast<uint8_t>(edge);
  std::vector<Seed> seeds{{sx, sy}};
  while (!seeds.empty()) {
    const Seed s = seeds.back();
    seeds.pop_back();
    uint8_t* row = pixels.data() + static_cast<size_t>(s.y) * width;
    if (row[s.x] == b || row[s.x] == kFilled) continue;
    int left = s.x;
    while (left > 0 && row[left - 1] != b && row[left - 1] != kFilled) --left;
    int right = s.x;
    while (right + 1 < width && row[right + 1] != b && row[right + 1] != kFilled) ++right;
    for (int px = left; px <= right; ++px) row[px] = kFilled;
    if (s.y > 0) push_runs(pixels, width, s.y - 1, left, right, b, seeds);
    if (s.y + 1 < height) push_runs(pixels, width, s.y + 1, left, right, b, seeds);
  }

  for (int py = 0; py < height; ++py) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(py) * width;
    int px = 0;
    while (px < width) {
      if (row[px] != kFilled) {
        ++px;
        continue;
      }
      const int first = px;
      while (px < width && row[px] == kFilled) ++px;
      canvas.span(first, px - 1, py, fill);
    }
  }
}

}  // namespace cga
