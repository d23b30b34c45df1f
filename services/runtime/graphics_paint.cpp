// SPDX-License-Identifier: GPL-2.0-or-later
// `paint`: fills the 4-connected area around a point up to the border
// colour.
//
// The fill works on each row's 80 bytes read as ten words, byte-swapped so
// that the leftmost pixel of a word is in its highest bits: the pixels then
// run from high bits to low without a gap, whether a pixel is one bit
// (mode 2) or two (mode 1), and a place in the row is a bit's number from
// the left (0 to 639). For every row the fill reaches it keeps which
// pixels are open (not the border colour) and which are filled, as masks
// of the same shape (a pixel's bits all set or all clear), made from the
// row's bytes when the fill first reaches it.
//
// It is a fill of spans: a span is a whole run of open pixels, its ends
// found by a bit scan of the words beside it (the nearest closed pixel);
// it is filled at once, a word at a time, and the row on its far side is
// then scanned over its width for open pixels not yet filled, each of
// which starts a span of its own; the row it came from only where the span
// reaches past the span it came from (the rest of that row is that span,
// filled). A run is always filled whole, so a run is filled or not, and no
// pixel is filled twice: filled pixels are remembered apart from the
// colours, so an area that already holds pixels of the paint colour (other
// than the border) is still filled across them, and the fill ends on any
// screen. At the end only the bytes that hold a filled pixel are written
// (and counted as written for the readers of video memory's changes).
#include <algorithm>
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
void store(uint8_t* bytes, uint64_t word) {
  word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}

// Bit 7 of each byte: whether the byte is not 0.
constexpr uint64_t nonzero_bytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The bits of a word's places from `from` to before `to` (0 <= from < to
// <= 64), place 0 the highest bit.
constexpr uint64_t places(int from, int to) {
  const uint64_t after_from = ~uint64_t{0} >> from;
  return to == 64 ? after_from : after_from & ~(~uint64_t{0} >> to);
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

class Fill {
 public:
  Fill(Canvas& canvas, Runtime::FillBuffers& buffers, int border)
      : canvas_(canvas), buffers_(buffers), bits_(canvas.bits()) {
    // The border colour in every pixel of a word.
    border_ = bits_ == 2 ? static_cast<uint64_t>(border) * kOdd : (border ? ~uint64_t{0} : 0);
    buffers_.rows.resize(static_cast<size_t>(kRows) * 2 * kWords);
    buffers_.made.assign(kRows, 0);
    buffers_.reach.resize(kRows);
    buffers_.spans.clear();
  }

  void from(int x, int y) {
    make_row(y);
    const auto [first, end] = run_around(y, x * bits_);
    fill(y, first, end);
    buffers_.spans.push_back(pack({y, first, end, 0, 0, 0}));
    while (!buffers_.spans.empty()) {
      const Span s = unpack(buffers_.spans.back());
      buffers_.spans.pop_back();
      // Away from the row it came from first (the first span: above, then below).
      const int ahead = s.came == 1 ? s.y + 1 : s.y - 1;
      const int behind = s.came == 1 ? s.y - 1 : s.y + 1;
      if (ahead >= 0 && ahead < kRows) scan(ahead, s.first, s.end, s);
      if (behind < 0 || behind >= kRows) continue;
      if (s.came == 0) {
        scan(behind, s.first, s.end, s);
      } else {
        // The row it came from is filled over the span it came from.
        scan(behind, s.first, std::min(s.end, s.from_first), s);
        scan(behind, std::max(s.first, s.from_end), s.end, s);
      }
    }
  }

  // Writes the colour into every filled pixel; only bytes that hold a
  // filled pixel are written, a run of them at a time.
  void write(int colour) {
    const uint64_t pattern = bits_ == 2 ? static_cast<uint64_t>(colour) * kOdd : (colour ? ~uint64_t{0} : 0);
    uint8_t out[80];
    for (int y = 0; y < kRows; ++y) {
      if (!buffers_.made[static_cast<size_t>(y)]) continue;
      const uint16_t words = buffers_.reach[static_cast<size_t>(y)];
      const int first_word = words & 0xFF;
      const int last_word = words >> 8;
      const uint64_t* done = filled(y);
      const uint8_t* bytes = canvas_.row(y);
      int first = -1;  // the first byte of the run of touched bytes, while one is open
      const auto flush = [&](int end) {
        if (first < 0) return;
        std::memcpy(canvas_.row_for_write(y, first, end - first), out + first, static_cast<size_t>(end - first));
        first = -1;
      };
      // Only the words between the first and the last filled can hold a
      // filled pixel.
      for (int w = first_word; w <= last_word; ++w) {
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
      flush((last_word + 1) * 8);  // (`out` holds nothing past the words looked at)
    }
  }

 private:
  uint64_t* open(int y) { return buffers_.rows.data() + static_cast<size_t>(y) * 2 * kWords; }
  uint64_t* filled(int y) { return open(y) + kWords; }

  // The row's open mask from its bytes, when the fill first reaches it:
  // each pixel compared with the border colour, a pixel's bits all set
  // where it differs.
  void make_row(int y) {
    uint8_t& made = buffers_.made[static_cast<size_t>(y)];
    if (made) return;
    made = 1;
    buffers_.reach[static_cast<size_t>(y)] = 0x00FF;  // none filled yet: first 255, last 0
    const uint8_t* bytes = canvas_.row(y);
    uint64_t* reach = open(y);
    uint64_t* done = filled(y);
    for (int w = 0; w < kWords; ++w) {
      const uint64_t differs = load(bytes + 8 * w) ^ border_;
      const uint64_t pairs = (differs | differs >> 1) & kOdd;
      reach[w] = bits_ == 2 ? pairs | pairs << 1 : differs;
      done[w] = 0;
    }
  }

  // The whole run of open pixels of row y (made) that holds the open
  // place `at`: its first place and the place after its last.
  std::pair<int, int> run_around(int y, int at) {
    const uint64_t* reach = open(y);
    const int w = at / 64;
    const int bit = 63 - at % 64;
    // Leftwards: the nearest closed place before `at`, in this word's
    // higher bits or in a word before.
    int v = w;
    uint64_t closed = ~reach[v] & (bit == 63 ? 0 : ~uint64_t{0} << (bit + 1));
    while (closed == 0 && v > 0) closed = ~reach[--v];
    const int first = closed == 0 ? 0 : v * 64 + 64 - std::countr_zero(closed);
    // Rightwards: the nearest closed place after it.
    v = w;
    closed = ~reach[v] & ((uint64_t{1} << bit) - 1);
    while (closed == 0 && v + 1 < kWords) closed = ~reach[++v];
    const int end = closed == 0 ? kPlaces : v * 64 + std::countl_zero(closed);
    return {first, end};
  }

  // Marks the places [first, end) of row y filled.
  void fill(int y, int first, int end) {
    uint64_t* done = filled(y);
    const int w0 = first / 64;
    const int w1 = (end - 1) / 64;
    uint16_t& words = buffers_.reach[static_cast<size_t>(y)];
    words = static_cast<uint16_t>(std::min(words & 0xFF, w0) | std::max(words >> 8, w1) << 8);
    if (w0 == w1) {
      done[w0] |= places(first % 64, end - w0 * 64);
      return;
    }
    done[w0] |= places(first % 64, 64);
    for (int w = w0 + 1; w < w1; ++w) done[w] = ~uint64_t{0};
    done[w1] |= places(0, end - w1 * 64);
  }

  // Row y over the places [first, end), beside the span `by`: each open
  // pixel there not yet filled starts a span, filled and put on the stack.
  void scan(int y, int first, int end, const Span& by) {
    if (first >= end) return;
    make_row(y);
    const uint64_t* reach = open(y);
    const uint64_t* done = filled(y);
    const int came = y > by.y ? 1 : 2;
    const int last = (end - 1) / 64;
    const uint64_t tail = places(0, end - last * 64);
    int w = first / 64;
    uint64_t head = ~uint64_t{0} >> (first % 64);
    while (w <= last) {
      const uint64_t mask = w == last ? head & tail : head;
      const uint64_t fresh = reach[w] & ~done[w] & mask;
      if (fresh == 0) {
        ++w;
        head = ~uint64_t{0};
        continue;
      }
      const auto [from_place, to_place] = run_around(y, w * 64 + std::countl_zero(fresh));
      fill(y, from_place, to_place);
      buffers_.spans.push_back(pack({y, from_place, to_place, came, by.first, by.end}));
      // Go on after the span's end (the words it covers are filled).
      if (to_place >= end) return;
      w = to_place / 64;
      head = ~uint64_t{0} >> (to_place % 64);
    }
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
