// SPDX-License-Identifier: GPL-2.0-or-later
// `paint`: fills the 4-connected area around a point up to the border
// colour.
//
// The fill works on each row's 80 bytes read as ten words, byte-swapped so
// that the leftmost pixel of a word is in its highest bits: the pixels then
// run from high bits to low without a gap, whether a pixel is one bit
// (mode 2) or two (mode 1). For every row the fill reaches it keeps which
// pixels are open (not the border colour) and which are filled, as masks
// of the same shape (a pixel's bits all set or all clear). The fill goes
// from row to row a whole row at a time: the filled pixels of a row seed
// the open pixels beside them in the next, whose whole runs are then filled
// with word operations (an addition carries a seed leftwards to the end of
// its run, doubling spans take it rightwards), and a row that grew is
// looked at again, until no row grows. Filled pixels are remembered apart
// from the colours: an area that already holds pixels of the paint colour
// (other than the border) is still filled across them, and no pixel is
// filled twice, so the fill ends on any screen. At the end only the bytes
// that hold a filled pixel are written (and counted as written for the
// readers of video memory's changes).
#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/graphics.h"

namespace cga {

namespace {

constexpr int kRows = 200;
constexpr int kWords = 80 / 8;  // a row's bytes as words, in every mode
// A row's flags: its masks are made for this fill; it is on the stack.
constexpr uint8_t kMade = 1, kQueued = 2;
constexpr uint64_t kOdd = 0x5555555555555555;

static_assert(std::endian::native == std::endian::little);

// Eight bytes of a row, the first byte highest: its leftmost pixel in the
// word's highest bits.
uint64_t load(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
}
void store(uint8_t* bytes, uint64_t word) {
  word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}

// Bit 7 of each byte: whether the byte is not 0.
constexpr uint64_t nonzero_bytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

class Fill {
 public:
  Fill(Canvas& canvas, Runtime::FillBuffers& buffers, int border)
      : canvas_(canvas), buffers_(buffers), bits_(canvas.bits()) {
    // The border colour in every pixel of a word.
    border_ = bits_ == 2 ? static_cast<uint64_t>(border) * kOdd : (border ? ~uint64_t{0} : 0);
    buffers_.rows.resize(static_cast<size_t>(kRows) * 2 * kWords);
    buffers_.ready.assign(kRows, 0);
    buffers_.seeds.clear();
  }

  void from(int x, int y) {
    make_row(y);
    uint64_t seed[kWords] = {};
    const int per_word = 64 / bits_;
    const uint64_t pixel = bits_ == 2 ? 3 : 1;
    seed[x / per_word] = pixel << (64 - bits_ * (x % per_word + 1));
    fill_runs(y, seed);
    // Rows whose filled pixels grew and whose neighbours may not yet hold
    // all they reach. A row is on the stack at most once.
    auto& stack = buffers_.seeds;
    stack.push_back(static_cast<uint32_t>(y));
    buffers_.ready[static_cast<size_t>(y)] |= kQueued;
    while (!stack.empty()) {
      const int from_row = static_cast<int>(stack.back());
      stack.pop_back();
      buffers_.ready[static_cast<size_t>(from_row)] &= ~kQueued;
      for (const int row : {from_row - 1, from_row + 1}) {
        if (row < 0 || row >= kRows) continue;
        make_row(row);
        const uint64_t* done = filled(from_row);
        const uint64_t* reach = open(row);
        const uint64_t* had = filled(row);
        uint64_t any = 0;
        for (int w = 0; w < kWords; ++w) {
          seed[w] = done[w] & reach[w] & ~had[w];
          any |= seed[w];
        }
        if (any == 0 || !fill_runs(row, seed)) continue;
        uint8_t& flags = buffers_.ready[static_cast<size_t>(row)];
        if (!(flags & kQueued)) {
          flags |= kQueued;
          stack.push_back(static_cast<uint32_t>(row));
        }
      }
    }
  }

  // Writes the colour into every filled pixel; only bytes that hold a
  // filled pixel are written, a run of them at a time.
  void write(int colour) {
    const uint64_t pattern = bits_ == 2 ? static_cast<uint64_t>(colour) * kOdd : (colour ? ~uint64_t{0} : 0);
    uint8_t out[80];
    for (int y = 0; y < kRows; ++y) {
      if (!(buffers_.ready[static_cast<size_t>(y)] & kMade)) continue;
      const uint64_t* done = filled(y);
      const uint8_t* bytes = canvas_.row(y);
      int first = -1;  // the first byte of the run of touched bytes, while one is open
      const auto flush = [&](int end) {
        if (first < 0) return;
        std::memcpy(canvas_.row_for_write(y, first, end - first), out + first, static_cast<size_t>(end - first));
        first = -1;
      };
      for (int w = 0; w < kWords; ++w) {
        const uint64_t mask = done[w];
        const int at = w * 8;
        if (mask == 0) {
          flush(at);
          continue;
        }
        store(out + at, (load(bytes + at) & ~mask) | (pattern & mask));
        if (mask == ~uint64_t{0}) {  // the inside of an area
          if (first < 0) first = at;
          continue;
        }
        // A bit a byte, the first byte lowest: whether it holds a filled pixel.
        const auto touched = static_cast<unsigned>(
            ((nonzero_bytes(__builtin_bswap64(mask)) >> 7) * 0x0102040810204080) >> 56);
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
      flush(80);
    }
  }

 private:
  uint64_t* open(int y) { return buffers_.rows.data() + static_cast<size_t>(y) * 2 * kWords; }
  uint64_t* filled(int y) { return open(y) + kWords; }

  // The row's open mask from its bytes: each pixel compared with the border
  // colour, a pixel's bits all set where it differs.
  void make_row(int y) {
    uint8_t& ready = buffers_.ready[static_cast<size_t>(y)];
    if (ready & kMade) return;
    ready |= kMade;
    const uint8_t* bytes = canvas_.row(y);
    uint64_t* reach = open(y);
    for (int w = 0; w < kWords; ++w) {
      const uint64_t differs = load(bytes + 8 * w) ^ border_;
      if (bits_ == 2) {
        const uint64_t pairs = (differs | differs >> 1) & kOdd;
        reach[w] = pairs | pairs << 1;
      } else {
        reach[w] = differs;
      }
    }
    std::fill_n(filled(y), kWords, 0);
  }

  // Fills the whole runs of open pixels of row y that hold a pixel of
  // `seed` (open pixels only); returns whether any pixel was newly filled.
  // Leftwards (to higher bits, and from a word's highest bit into the word
  // before) a run is filled by an addition: the seed's carry runs through
  // the open bits to the run's end. Rightwards, by doubling spans (1, 2, 4
  // .. 32 bits), from a word's lowest bit into the next word's highest.
  bool fill_runs(int y, const uint64_t* seed) {
    const uint64_t* reach = open(y);
    uint64_t* done = filled(y);
    uint64_t grew = 0;
    uint64_t carry = 0;
    for (int w = kWords - 1; w >= 0; --w) {
      const uint64_t s = seed[w];
      if (s == 0 && carry == 0) continue;
      const uint64_t o = reach[w];
      uint64_t sum = o + s;
      uint64_t out = sum < o;
      sum += carry;
      out |= sum < carry;
      carry = out;
      const uint64_t left = ((sum ^ o) | s) & o;
      grew |= left & ~done[w];
      done[w] |= left;
    }
    uint64_t next = 0;  // the word before reached its lowest bit, which goes on here
    for (int w = 0; w < kWords; ++w) {
      const uint64_t o = reach[w];
      uint64_t g = (seed[w] | next) & o;
      if (g == 0) {
        next = 0;
        continue;
      }
      // A word whose open pixels are all seeded (the inside of an area) has
      // nothing to spread.
      if (g != o) {
        uint64_t p = o;
        g |= (g >> 1) & p;
        p &= p >> 1;
        g |= (g >> 2) & p;
        p &= p >> 2;
        g |= (g >> 4) & p;
        p &= p >> 4;
        g |= (g >> 8) & p;
        p &= p >> 8;
        g |= (g >> 16) & p;
        p &= p >> 16;
        g |= (g >> 32) & p;
      }
      next = (g & 1) << 63;
      grew |= g & ~done[w];
      done[w] |= g;
    }
    return grew != 0;
  }

  Canvas& canvas_;
  Runtime::FillBuffers& buffers_;
  int bits_;
  uint64_t border_;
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
