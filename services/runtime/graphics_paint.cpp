// SPDX-License-Identifier: GPL-2.0-or-later
// `paint`: fills the 4-connected area around a point up to the border
// colour.
//
// The fill works on each row's 80 bytes read as ten words, byte-swapped so
// that the leftmost pixel of a word is in its highest bits: the pixels then
// run from high bits to low without a gap, whether a pixel is one bit
// (mode 2) or two (mode 1), and a place in the row is a bit's number from
// the left (0 to 639). Which pixels of a word are open (not the border
// colour) is worked out from its bytes each time the fill looks at it, a
// few instructions, so only the words a fill visits are ever looked at;
// which pixels are filled is kept apart, a mask a row, all clear between
// fills (a fill clears the rows it filled when it ends).
//
// It is a fill of spans: a span is a whole run of open pixels, its ends
// found by a bit scan of the words beside it (the nearest closed pixel);
// it is filled at once, written into video memory a word at a time with
// its bytes counted as written in one go, and the row on its far side is
// then scanned over its width for open pixels not yet filled, each of
// which starts a span of its own; the row it came from only where the span
// reaches past the span it came from (the rest of that row is that span,
// filled). The first span found is looked at next, the others wait on a
// stack: down an area the fill goes from row to row without one. A run is always filled whole, so a run is filled or not, and no
// pixel is filled twice. The colours are written as the fill goes: where
// the paint colour is not the border colour a filled pixel is still open
// and the filled mask tells it apart; where it is, a filled pixel turns
// closed. Either way "open and not filled" is what the bytes and the mask
// say together, so an area that already holds pixels of the paint colour
// (other than the border) is still filled across them, and the fill ends
// on any screen.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "runtime/graphics.h"

namespace cga {

namespace {

constexpr int kRows = 200;
constexpr int kWords = 80 / 8;  // a row's bytes as words, in every mode
constexpr int kPlaces = kWords * 64;
constexpr uint64_t kOdd = 0x5555555555555555;

static_assert(std::endian::native == std::endian::little);

// Eight bytes of a row, the first byte highest: its leftmost pixel in the
// word's highest bits.
uint64_t load(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
}

// A span on the stack: its row, its places [first, end), the direction
// it was found in (1: from the row above, 2: from below, 0: the first) and
// the places of the span it was found from.
struct Span {
  int y, first, end, came, from_first, from_end;
};
std::array<int16_t, 6> pack(const Span& s) {
  return {static_cast<int16_t>(s.y),    static_cast<int16_t>(s.first),      static_cast<int16_t>(s.end),
          static_cast<int16_t>(s.came), static_cast<int16_t>(s.from_first), static_cast<int16_t>(s.from_end)};
}
Span unpack(const std::array<int16_t, 6>& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

// `Bits`: a pixel's bits, 2 in mode 1 and 1 in mode 2 (made a constant so
// that the word's open mask costs no test of the mode).
template <int Bits>
class Fill {
 public:
  Fill(Canvas& canvas, Runtime::FillBuffers& buffers, int border, int colour)
      : canvas_(canvas), buffers_(buffers) {
    // The border and the paint colour in every pixel of a word.
    border_ = Bits == 2 ? static_cast<uint64_t>(border) * kOdd : (border ? ~uint64_t{0} : 0);
    pattern_ = Bits == 2 ? static_cast<uint64_t>(colour) * kOdd : (colour ? ~uint64_t{0} : 0);
    // Grown (cleared) once; every fill leaves it clear.
    if (buffers_.rows.size() != static_cast<size_t>(kRows) * kWords) buffers_.rows.assign(static_cast<size_t>(kRows) * kWords, 0);
    buffers_.spans.clear();
  }

  void from(int x, int y) {
    const auto [first, end] = run_around(y, x * Bits);
    fill(y, first, end);
    Span s{y, first, end, 0, 0, 0};
    for (;;) {
      // Away from the row it came from first (the first span: above, then below).
      has_next_ = false;
      const int ahead = s.came == 1 ? s.y + 1 : s.y - 1;
      const int behind = s.came == 1 ? s.y - 1 : s.y + 1;
      if (ahead >= 0 && ahead < kRows) scan(ahead, s.first, s.end, s);
      if (behind >= 0 && behind < kRows) {
        if (s.came == 0) {
          scan(behind, s.first, s.end, s);
        } else {
          // The row it came from is filled over the span it came from.
          if (s.first < s.from_first) scan(behind, s.first, std::min(s.end, s.from_first), s);
          if (s.end > s.from_end) scan(behind, std::max(s.first, s.from_end), s.end, s);
        }
      }
      // The first span found goes on at once; the others wait on the stack.
      if (has_next_) {
        s = next_;
      } else if (!buffers_.spans.empty()) {
        s = unpack(buffers_.spans.back());
        buffers_.spans.pop_back();
      } else {
        break;
      }
    }
    // Leave the filled masks clear for the next fill: only the rows filled
    // can hold a bit. A row at a time: one clear of up to 16 KB would be a
    // string store, which callgrind (and so the instruction guard) counts
    // as an instruction a byte; the fence keeps the compiler from joining
    // the rows' clears into one.
    for (int row = top_; row <= bottom_; ++row) {
      uint64_t* done = filled(row);
      for (int w = 0; w < kWords; ++w) done[w] = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }

 private:
  uint64_t* filled(int y) { return buffers_.rows.data() + static_cast<size_t>(y) * kWords; }

  // The pixels of word w of row y that are open and not yet filled, their
  // bits all set: each pixel compared with the border colour.
  [[gnu::always_inline]] uint64_t fresh(const uint8_t* bytes, const uint64_t* done, int w) const {
    uint64_t differs = load(bytes + 8 * w) ^ border_;
    if constexpr (Bits == 2) {
      differs = (differs | differs >> 1) & kOdd;
      differs |= differs << 1;
    }
    return differs & ~done[w];
  }

  // The whole run of open pixels of row y, none filled, that holds the
  // open place `at`: its first place and the place after its last.
  std::pair<int, int> run_around(int y, int at) {
    const uint8_t* bytes = canvas_.row(y);
    const uint64_t* done = filled(y);
    const int w = at / 64;
    const int bit = 63 - at % 64;
    const uint64_t here = fresh(bytes, done, w);
    // Leftwards: the nearest closed place before `at`, in this word's
    // higher bits or in a word before.
    int v = w;
    uint64_t closed = ~here & (bit == 63 ? 0 : ~uint64_t{0} << (bit + 1));
    while (closed == 0 && v > 0) closed = ~fresh(bytes, done, --v);
    const int first = closed == 0 ? 0 : v * 64 + 64 - std::countr_zero(closed);
    // Rightwards: the nearest closed place after it.
    v = w;
    closed = ~here & ((uint64_t{1} << bit) - 1);
    while (closed == 0 && v + 1 < kWords) closed = ~fresh(bytes, done, ++v);
    const int end = closed == 0 ? kPlaces : v * 64 + std::countl_zero(closed);
    return {first, end};
  }

  // Fills the places [first, end) of row y: marks them filled and writes
  // the colour into them. The bytes that hold them are counted as written
  // at once; the words stored around them put back the bytes beside them
  // as they were. (Places are never negative: shifts and masks stand for
  // division and remainder.)
  [[gnu::always_inline]] void fill(int y, int first, int end) {
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
    const int first_byte = first >> 3;
    uint8_t* bytes = canvas_.row_for_write(y, first_byte, ((end - 1) >> 3) - first_byte + 1) - first_byte;
    uint64_t* done = filled(y);
    // The masks are in the order of places; the bytes in memory's order:
    // a mask is byte-swapped to meet them, the colour is the same in every byte.
    const auto put = [&](int w, uint64_t mask) {
      done[w] |= mask;
      const uint64_t in_memory = __builtin_bswap64(mask);
      uint64_t word;
      std::memcpy(&word, bytes + 8 * w, sizeof word);
      word = (word & ~in_memory) | (pattern_ & in_memory);
      std::memcpy(bytes + 8 * w, &word, sizeof word);
    };
    const int w0 = first >> 6;
    const int w1 = (end - 1) >> 6;
    const uint64_t head = ~uint64_t{0} >> (first & 63);
    const uint64_t tail = ~uint64_t{0} << (63 - ((end - 1) & 63));
    if (w0 == w1) {
      put(w0, head & tail);
      return;
    }
    put(w0, head);
    for (int w = w0 + 1; w < w1; ++w) {
      done[w] = ~uint64_t{0};
      std::memcpy(bytes + 8 * w, &pattern_, sizeof pattern_);
    }
    put(w1, tail);
  }

  // Row y over the places [first, end), beside the span `by`: each open
  // pixel there not yet filled starts a span, filled and put on the stack
  // (the first of a span's scans to find one keeps it for the next look).
  // A word's open pixels are worked out once: the run's right end is found
  // in the words the scan goes on from.
  [[gnu::always_inline]] void scan(int y, int first, int end, const Span& by) {
    const uint8_t* bytes = canvas_.row(y);
    const uint64_t* done = filled(y);
    const int came = y > by.y ? 1 : 2;
    const int last = (end - 1) >> 6;
    const uint64_t tail = ~uint64_t{0} << (63 - ((end - 1) & 63));
    int w = first >> 6;
    uint64_t mask = ~uint64_t{0} >> (first & 63);
    uint64_t word = fresh(bytes, done, w);
    for (;;) {
      if (w == last) mask &= tail;
      const uint64_t found = word & mask;
      if (found == 0) {
        if (w == last) return;
        word = fresh(bytes, done, ++w);
        mask = ~uint64_t{0};
        continue;
      }
      const int at = std::countl_zero(found);
      // Leftwards: the nearest closed place before it (the run can reach
      // back past `first`).
      int v = w;
      uint64_t closed = ~word & ~(~uint64_t{0} >> at);
      while (closed == 0 && v > 0) closed = ~fresh(bytes, done, --v);
      const int from_place = closed == 0 ? 0 : v * 64 + 64 - std::countr_zero(closed);
      // Rightwards: the nearest closed place after it.
      closed = ~word & (~uint64_t{0} >> at);
      while (closed == 0 && w + 1 < kWords) {
        word = fresh(bytes, done, ++w);
        closed = ~word;
      }
      const int to_place = closed == 0 ? kPlaces : w * 64 + std::countl_zero(closed);
      fill(y, from_place, to_place);
      if (!has_next_) {
        next_ = {y, from_place, to_place, came, by.first, by.end};
        has_next_ = true;
      } else {
        buffers_.spans.push_back(pack({y, from_place, to_place, came, by.first, by.end}));
      }
      // Go on after the span's end, in the word that holds it: `word` is
      // as it was before the fill only over the span's places.
      if (to_place >= end) return;
      mask = ~uint64_t{0} >> (to_place & 63);
    }
  }

  Canvas& canvas_;
  Runtime::FillBuffers& buffers_;
  uint64_t border_;
  uint64_t pattern_;
  Span next_{};           // the first span the scans of a span found, when
  bool has_next_ = false;  // there is one: the next to be looked at
  int top_ = kRows;  // the rows filled: top_ to bottom_
  int bottom_ = -1;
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

  if (canvas.bits() == 2) {
    Fill<2>(canvas, rt.fill_buffers(), edge, fill).from(sx, sy);
  } else {
    Fill<1>(canvas, rt.fill_buffers(), edge, fill).from(sx, sy);
  }
}

}  // namespace cga
