// `paint`: fills the 4-connected area around a point up to the border
// colour, a scan line at a time.
//
// The fill works on rows of bits, a bit a pixel: which pixels are not the
// border colour, and which are filled. A row's bits are made from its packed
// bytes (a table look-up a byte) only when the fill first reaches it, so a
// small fill reads a few rows, and finding the ends of a run or the runs of
// the next row is a bit scan over 64 pixels at a time. Filled pixels are
// remembered apart from the colours: an area that already holds pixels of
// the paint colour (other than the border) is still filled across them, and
// no pixel is filled twice, so the fill ends on any screen. At the end only
// the bytes that hold a filled pixel are written (and counted as written for
// the readers of video memory's changes), each in one masked store.
#include <algorithm>
#include <bit>

#include "runtime/graphics.h"

namespace cga {

namespace {

constexpr int kRows = 200;
constexpr int kMaxWords = 640 / 64;  // a row's bits in mode 2

struct Tables {
  uint8_t open_pairs[256];  // mode 1: a bit per pixel not 0, leftmost pixel in bit 0
  uint8_t reversed[256];    // mode 2: the byte's bits in the other order
  uint8_t pair_mask[16];    // mode 1: the byte's bits of the pixels in a 4-bit set
};

constexpr Tables make_tables() {
  Tables t{};
  for (int v = 0; v < 256; ++v) {
    int open = 0;
    int reversed = 0;
    for (int p = 0; p < 4; ++p)
      if ((v >> (6 - 2 * p)) & 3) open |= 1 << p;
    for (int k = 0; k < 8; ++k)
      if ((v >> (7 - k)) & 1) reversed |= 1 << k;
    t.open_pairs[v] = static_cast<uint8_t>(open);
    t.reversed[v] = static_cast<uint8_t>(reversed);
  }
  for (int m = 0; m < 16; ++m) {
    int mask = 0;
    for (int p = 0; p < 4; ++p)
      if ((m >> p) & 1) mask |= 0xC0 >> (2 * p);
    t.pair_mask[m] = static_cast<uint8_t>(mask);
  }
  return t;
}

constexpr Tables kTables = make_tables();

// Bits lo..63 and 0..hi of a word.
constexpr uint64_t from_bit(int lo) { return ~uint64_t{0} << lo; }
constexpr uint64_t to_bit(int hi) { return hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1; }

class Fill {
 public:
  Fill(Canvas& canvas, Runtime::FillBuffers& buffers, int border)
      : canvas_(canvas), buffers_(buffers), words_(canvas.width() / 64), border_(border) {
    buffers_.rows.resize(static_cast<size_t>(kRows) * 2 * kMaxWords);
    buffers_.ready.assign(kRows, 0);
    buffers_.seeds.clear();
  }

  void from(int x, int y) {
    make_row(y);
    push(x, y);
    auto& seeds = buffers_.seeds;
    while (!seeds.empty()) {
      const uint32_t seed = seeds.back();
      seeds.pop_back();
      const int sx = static_cast<int>(seed & 0xFFFF);
      const int sy = static_cast<int>(seed >> 16);
      if (!((free_word(sy, sx >> 6) >> (sx & 63)) & 1)) continue;  // filled since it was seen
      const int left = last_blocked(sy, sx) + 1;
      const int right = next_blocked(sy, sx) - 1;
      mark_filled(sy, left, right);
      if (sy > 0) seed_runs(sy - 1, left, right);
      if (sy + 1 < kRows) seed_runs(sy + 1, left, right);
    }
  }

  // Writes the colour into every filled pixel, a run of touched bytes at a time.
  void write(int colour) {
    const int bits = canvas_.bits();
    const int per_byte = 8 / bits;
    const int bytes_per_word = 64 / per_byte;
    const uint64_t pixels = (1u << per_byte) - 1;
    const auto pattern = static_cast<uint8_t>(bits == 2 ? colour * 0x55 : (colour ? 0xFF : 0));
    for (int y = 0; y < kRows; ++y) {
      if (!buffers_.ready[static_cast<size_t>(y)]) continue;
      const uint64_t* done = filled(y);
      const auto filled_in = [&](int b) {
        return static_cast<unsigned>((done[b / bytes_per_word] >> (b % bytes_per_word * per_byte)) & pixels);
      };
      int b = 0;
      while (b < 80) {
        if (done[b / bytes_per_word] == 0) {
          b = (b / bytes_per_word + 1) * bytes_per_word;
          continue;
        }
        if (!filled_in(b)) {
          ++b;
          continue;
        }
        const int first = b;
        while (b < 80 && filled_in(b)) ++b;
        uint8_t* out = canvas_.row_for_write(y, first, b - first);
        for (int k = first; k < b; ++k, ++out) {
          const unsigned m = filled_in(k);
          const uint8_t mask = bits == 2 ? kTables.pair_mask[m] : kTables.reversed[m];
          *out = static_cast<uint8_t>((*out & ~mask) | (pattern & mask));
        }
      }
    }
  }

 private:
  uint64_t* open(int y) { return buffers_.rows.data() + static_cast<size_t>(y) * 2 * kMaxWords; }
  uint64_t* filled(int y) { return open(y) + kMaxWords; }
  uint64_t free_word(int y, int w) { return open(y)[w] & ~filled(y)[w]; }

  void push(int x, int y) { buffers_.seeds.push_back(static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x)); }

  // The row's bits from its bytes: a byte compared with the border colour in
  // every pixel, then each pixel's difference as one bit.
  void make_row(int y) {
    uint8_t& ready = buffers_.ready[static_cast<size_t>(y)];
    if (ready) return;
    ready = 1;
    const uint8_t* bytes = canvas_.row(y);
    uint64_t* bits = open(y);
    if (canvas_.bits() == 2) {
      const auto border = static_cast<uint8_t>(border_ * 0x55);
      for (int w = 0; w < words_; ++w) {
        uint64_t word = 0;
        for (int i = 0; i < 16; ++i) word |= uint64_t{kTables.open_pairs[bytes[w * 16 + i] ^ border]} << (4 * i);
        bits[w] = word;
      }
    } else {
      const auto border = static_cast<uint8_t>(border_ ? 0xFF : 0);
      for (int w = 0; w < words_; ++w) {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word |= uint64_t{kTables.reversed[bytes[w * 8 + i] ^ border]} << (8 * i);
        bits[w] = word;
      }
    }
    std::fill_n(filled(y), words_, 0);
  }

  // The first pixel from x on that is free (not border, not filled), or the width.
  int next_free(int y, int x) {
    if (x >= words_ * 64) return words_ * 64;
    int w = x >> 6;
    uint64_t word = free_word(y, w) & from_bit(x & 63);
    while (word == 0) {
      if (++w == words_) return words_ * 64;
      word = free_word(y, w);
    }
    return w * 64 + std::countr_zero(word);
  }
  // The first pixel from x on that is not free, or the width.
  int next_blocked(int y, int x) {
    int w = x >> 6;
    uint64_t word = ~free_word(y, w) & from_bit(x & 63);
    while (word == 0) {
      if (++w == words_) return words_ * 64;
      word = ~free_word(y, w);
    }
    return w * 64 + std::countr_zero(word);
  }
  // The last pixel up to x that is not free, or -1.
  int last_blocked(int y, int x) {
    int w = x >> 6;
    uint64_t word = ~free_word(y, w) & to_bit(x & 63);
    while (word == 0) {
      if (w-- == 0) return -1;
      word = ~free_word(y, w);
    }
    return w * 64 + 63 - std::countl_zero(word);
  }

  void mark_filled(int y, int x0, int x1) {
    uint64_t* done = filled(y);
    const int w0 = x0 >> 6;
    const int w1 = x1 >> 6;
    if (w0 == w1) {
      done[w0] |= from_bit(x0 & 63) & to_bit(x1 & 63);
      return;
    }
    done[w0] |= from_bit(x0 & 63);
    for (int w = w0 + 1; w < w1; ++w) done[w] = ~uint64_t{0};
    done[w1] |= to_bit(x1 & 63);
  }

  // A seed for every run of free pixels of row y within x0..x1.
  void seed_runs(int y, int x0, int x1) {
    make_row(y);
    int x = next_free(y, x0);
    while (x <= x1) {
      push(x, y);
      x = next_blocked(y, x);
      if (x > x1) return;
      x = next_free(y, x);
    }
  }

  Canvas& canvas_;
  Runtime::FillBuffers& buffers_;
  int words_;
  int border_;
};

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

  Fill area(canvas, rt.fill_buffers(), edge);
  area.from(sx, sy);
  area.write(fill);
}

}  // namespace cga
