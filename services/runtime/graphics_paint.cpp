// `paint`: fills the 4-connected area around a point up to the border
// colour, a scan line at a time.
//
// The fill works on rows of bits, a bit a pixel: which pixels are not the
// border colour, and which are filled. A row's bits are made from its packed
// bytes eight bytes at a time, only when the fill first reaches it, so a
// small fill reads a few rows, and finding the ends of a run or the runs of
// the next row is a bit scan over 64 pixels at a time. Filled pixels are
// remembered apart from the colours: an area that already holds pixels of
// the paint colour (other than the border) is still filled across them, and
// no pixel is filled twice, so the fill ends on any screen. At the end only
// the bytes that hold a filled pixel are written (and counted as written for
// the readers of video memory's changes), eight at a time in masked stores.
#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/graphics.h"

namespace cga {

namespace {

constexpr int kRows = 200;
constexpr int kMaxWords = 640 / 64;  // a row's bits in mode 2

// Eight bytes of a row as one word, the first byte lowest: the conversions
// below move bits within bytes only, so a byte's place in the word is its
// place in the row.
static_assert(std::endian::native == std::endian::little);

uint64_t load(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

constexpr uint64_t kOdd = 0x5555555555555555;
constexpr uint64_t kPairs = 0x3333333333333333;
constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0F;

// The pixels of each byte in the other order: 1-bit pixels (mode 2), or the
// 2-bit pairs (mode 1). A byte's leftmost pixel is in its highest bits, a
// row's bits have the leftmost pixel lowest.
constexpr uint64_t reverse_pairs(uint64_t x) {
  x = ((x >> 2) & kPairs) | ((x & kPairs) << 2);
  return ((x >> 4) & kNibbles) | ((x & kNibbles) << 4);
}
constexpr uint64_t reverse_bits(uint64_t x) { return reverse_pairs(((x >> 1) & kOdd) | ((x & kOdd) << 1)); }

// Bits 0, 2, 4 .. 62 to bits 0 .. 31, and back.
constexpr uint64_t even_bits_packed(uint64_t x) {
  x &= kOdd;
  x = (x | (x >> 1)) & kPairs;
  x = (x | (x >> 2)) & kNibbles;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FF;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFF;
  return (x | (x >> 16)) & 0x00000000FFFFFFFF;
}
constexpr uint64_t spread_to_even_bits(uint64_t x) {
  x &= 0x00000000FFFFFFFF;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFF;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FF;
  x = (x | (x << 4)) & kNibbles;
  x = (x | (x << 2)) & kPairs;
  return (x | (x << 1)) & kOdd;
}

// 64 pixels of a row from its bytes: a bit set where the pixel is not the
// border colour (`border` is that colour in every pixel of a word).
template <int Bits>
uint64_t open_pixels(const uint8_t* bytes, uint64_t border) {
  if constexpr (Bits == 1) {
    return reverse_bits(load(bytes) ^ border);
  } else {
    const auto half = [&](const uint8_t* at) -> uint64_t {
      const uint64_t differs = load(at) ^ border;
      const uint64_t open = (differs | (differs >> 1)) & kOdd;  // a bit a pixel, in the byte's order
      // Eight bytes all open or all border colour are most of a screen.
      if (open == kOdd) return 0xFFFFFFFF;
      if (open == 0) return 0;
      return even_bits_packed(reverse_pairs(open));
    };
    return half(bytes) | (half(bytes + 8) << 32);
  }
}

// The bytes' masks of 64 pixels of a row: one word in mode 2, two in mode 1.
template <int Bits>
void byte_masks(uint64_t pixels, uint64_t* masks) {
  if constexpr (Bits == 1) {
    masks[0] = reverse_bits(pixels);
  } else {
    for (int h = 0; h < 2; ++h) {
      const uint64_t even = spread_to_even_bits(pixels >> (32 * h));
      masks[h] = reverse_pairs(even | (even << 1));
    }
  }
}

// Bit 0 of each byte: whether the byte is not 0.
constexpr uint64_t nonzero_bytes(uint64_t x) {
  x |= x >> 4;
  x |= x >> 2;
  x |= x >> 1;
  return x & 0x0101010101010101;
}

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
    if (canvas_.bits() == 2) write_rows<2>(static_cast<uint64_t>(colour) * kOdd);
    else write_rows<1>(colour ? ~uint64_t{0} : 0);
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
    if (canvas_.bits() == 2) make_bits<2>(y, static_cast<uint64_t>(border_) * kOdd);
    else make_bits<1>(y, border_ ? ~uint64_t{0} : 0);
    std::fill_n(filled(y), words_, 0);
  }

  template <int Bits>
  void make_bits(int y, uint64_t border) {
    constexpr int kBytesPerWord = 8 * Bits;
    const uint8_t* bytes = canvas_.row(y);
    uint64_t* bits = open(y);
    for (int w = 0; w < words_; ++w) bits[w] = open_pixels<Bits>(bytes + w * kBytesPerWord, border);
  }

  // A row's new bytes are made in `out` eight at a time; then the runs of
  // bytes with a filled pixel are copied into video memory, each counted
  // as written, and no other byte.
  template <int Bits>
  void write_rows(uint64_t pattern) {
    constexpr int kGroupsPerWord = Bits == 2 ? 2 : 1;
    uint8_t out[80];
    for (int y = 0; y < kRows; ++y) {
      if (!buffers_.ready[static_cast<size_t>(y)]) continue;
      const uint64_t* done = filled(y);
      const uint8_t* bytes = canvas_.row(y);
      int first = -1;  // the first byte of the run of touched bytes, while one is open
      const auto flush = [&](int end) {
        if (first < 0) return;
        std::memcpy(canvas_.row_for_write(y, first, end - first), out + first, static_cast<size_t>(end - first));
        first = -1;
      };
      for (int w = 0; w < words_; ++w) {
        if (done[w] == 0) {
          flush(w * kGroupsPerWord * 8);
          continue;
        }
        uint64_t masks[kGroupsPerWord];
        if (done[w] == ~uint64_t{0}) std::fill_n(masks, kGroupsPerWord, ~uint64_t{0});  // the inside of an area
        else byte_masks<Bits>(done[w], masks);
        for (int g = 0; g < kGroupsPerWord; ++g) {
          const int at = (w * kGroupsPerWord + g) * 8;
          const uint64_t word = (load(bytes + at) & ~masks[g]) | (pattern & masks[g]);
          std::memcpy(out + at, &word, sizeof word);
          // A bit a byte: whether it holds a filled pixel.
          const auto touched = static_cast<unsigned>((nonzero_bytes(masks[g]) * 0x0102040810204080) >> 56);
          if (touched == 0xFF) {
            if (first < 0) first = at;
            continue;
          }
          // Where the run of touched bytes starts and ends in the group.
          for (int i = 0; i < 8;) {
            const unsigned rest = touched >> i;
            if (first < 0) {
              if (rest == 0) break;
              i += std::countr_zero(rest);
              first = at + i;
            } else {
              i += std::countr_one(rest);
              if (i < 8) flush(at + i);
            }
          }
        }
      }
      flush(80);
    }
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
