// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/overlay.h"

#include <algorithm>
#include <sstream>

#include "display/cp437.h"
#include "display/font.h"

namespace cga::window {

namespace {

constexpr uint32_t kBox = 0xC0000000;   // black, three quarters opaque
constexpr uint32_t kInk = 0xFFFFFFFF;
constexpr uint32_t kRecordingRed = 0xFFE02020;
constexpr int kGlyph = 8;
constexpr int kLinePitch = 10;  // two rows of space between lines: easier to read

std::vector<uint8_t> to_cp437(const std::string& utf8) {
  std::vector<uint8_t> out;
  for (char32_t cp : decode_utf8(utf8)) {
    if (cp == U'\u00D7') cp = U'x';  // the multiplication sign of "Speed 4×"
    const auto code = unicode_to_cp437(cp);
    out.push_back(code ? *code : static_cast<uint8_t>('?'));
  }
  return out;
}

std::string utf8_of(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

OverlayImage text_box(const std::vector<std::string>& lines, int scale) {
  const bool small = scale <= 0;
  std::vector<std::vector<uint8_t>> codes;
  size_t columns = 0;
  for (const std::string& line : lines) {
    codes.push_back(to_cp437(line));
    columns = std::max(columns, codes.back().size());
  }
  OverlayImage box;
  if (codes.empty() || columns == 0) return box;
  // The small type: 4x4 cells, lines 5 apart, a margin of 2.
  const int cell = small ? kGlyph / 2 : kGlyph * scale;
  const int pitch = small ? kLinePitch / 2 : kLinePitch * scale;
  const int margin = cell / 2;
  box.width = static_cast<int>(columns) * cell + 2 * margin;
  box.height = static_cast<int>(codes.size()) * pitch + 2 * margin;
  box.pixels.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), kBox);
  for (size_t row = 0; row < codes.size(); ++row) {
    for (size_t column = 0; column < codes[row].size(); ++column) {
      const auto& glyph = kFont[codes[row][column]];
      const int left = margin + static_cast<int>(column) * cell;
      const int top = margin + static_cast<int>(row) * pitch;
      if (small) {
        // Each 2x2 of the glyph one pixel, as white as it has ink.
        for (int y = 0; y < kGlyph / 2; ++y)
          for (int x = 0; x < kGlyph / 2; ++x) {
            int ink = 0;
            for (int k = 0; k < 4; ++k) ink += (glyph[static_cast<size_t>(2 * y + k / 2)] & (0x80 >> (2 * x + k % 2))) != 0;
            if (ink == 0) continue;
            // Over the box's black: white at a quarter to all of its strength.
            const uint32_t level = 0x40 + static_cast<uint32_t>(ink) * 0x2F;
            box.pixels[static_cast<size_t>(top + y) * box.width + left + x] =
                0xFF000000u | level << 16 | level << 8 | level;
          }
        continue;
      }
      for (int gy = 0; gy < kGlyph; ++gy) {
        for (int gx = 0; gx < kGlyph; ++gx) {
          if ((glyph[static_cast<size_t>(gy)] & (0x80 >> gx)) == 0) continue;
          for (int sy = 0; sy < scale; ++sy) {
            uint32_t* line = box.pixels.data() + static_cast<size_t>(top + gy * scale + sy) * box.width;
            std::fill_n(line + left + gx * scale, scale, kInk);
          }
        }
      }
    }
  }
  return box;
}

std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, int columns) {
  columns = std::max(columns, 1);
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Counted in characters, not bytes: the text is UTF-8.
    const std::vector<char32_t> text = decode_utf8(line);
    auto utf8 = [&](size_t from, size_t to) {
      std::string s;
      for (size_t i = from; i < to; ++i) s += utf8_of(text[i]);
      return s;
    };
    if (static_cast<int>(text.size()) <= columns) {
      out.push_back(line);
      continue;
    }
    // The hanging indent: where the text after the first gap of two spaces starts.
    size_t indent = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == U' ' && text[i + 1] == U' ') {
        size_t j = i;
        while (j < text.size() && text[j] == U' ') ++j;
        indent = j;
        break;
      }
    }
    if (static_cast<int>(indent) > columns / 2) indent = 0;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
      const size_t lead = first ? 0 : indent;
      const auto room = static_cast<size_t>(columns) - lead;
      size_t end = std::min(text.size(), at + room);
      if (end < text.size()) {
        // Back to the last space within the room, if there is one past the start.
        size_t space = end;
        while (space > at && text[space] != U' ') --space;
        if (space > at) end = space;
      }
      out.push_back(std::string(lead, ' ') + utf8(at, end));
      at = end;
      while (at < text.size() && text[at] == U' ') ++at;  // no line starts with the spaces it broke at
      first = false;
    }
  }
  return out;
}

OverlayImage fitted_text_box(const std::vector<std::string>& lines, int scale, int width, int height) {
  for (int s = std::max(scale, 1); s >= 0; --s) {
    const int cell = s == 0 ? kGlyph / 2 : kGlyph * s;
    const int columns = (width - cell) / cell;  // the box's margins are half a cell each
    OverlayImage box = text_box(wrap_lines(lines, columns), s);
    if (s == 0 || (box.width <= width && box.height <= height)) return box;
  }
  return {};
}

OverlayImage recording_mark(int scale) {
  // A space where the dot goes, then the dot painted into its cell.
  OverlayImage box = text_box({" REC"}, scale);
  if (box.empty()) return box;
  const int cell = scale <= 0 ? kGlyph / 2 : kGlyph * scale;
  const int margin = cell / 2;
  const double radius = cell * 0.35, centre = cell / 2.0 - 0.5;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x)
      if ((x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius)
        box.pixels[static_cast<size_t>(margin + y) * box.width + margin + x] = kRecordingRed;
  return box;
}

void Overlay::message(const std::string& utf8, Clock::time_point now) {
  message_ = utf8;
  message_until_ = now + kMessageTime;
  changed_ = true;
}

void Overlay::toggle_help(const std::string& utf8_lines) {
  help_ = help_.empty() ? utf8_lines : std::string();
  changed_ = true;
}

bool Overlay::update(Clock::time_point now) {
  if (!message_.empty() && now >= message_until_) {
    message_.clear();
    changed_ = true;
  }
  return changed_;
}

void Overlay::set_recording(bool recording) {
  if (recording == recording_) return;
  recording_ = recording;
  changed_ = true;
}

namespace {

// Copies `box` into `into`, both placed in the window.
void place(const OverlayImage& box, OverlayImage& into) {
  for (int y = 0; y < box.height; ++y)
    std::copy_n(box.pixels.data() + static_cast<size_t>(y) * box.width, box.width,
                into.pixels.data() + static_cast<size_t>(box.y - into.y + y) * into.width + (box.x - into.x));
}

}  // namespace

OverlayImage Overlay::image(int width, int height) {
  changed_ = false;
  if (width <= 0 || height <= 0) return {};
  // Large enough to read on a large window, small enough to leave the
  // picture mostly in view: about 30 lines of text to the window's height.
  const int scale = std::clamp(height / 300, 1, 4);
  const int margin = 8 * scale;
  std::vector<OverlayImage> boxes;
  OverlayImage mark;
  if (recording_) {
    mark = recording_mark(scale);
    // Where even the mark is too large, the small type's.
    if (mark.width + 2 * margin > width || mark.height + 2 * margin > height) mark = recording_mark(0);
    const int mark_margin = std::min(margin, std::max(0, (width - mark.width) / 2));
    mark.x = std::max(0, width - mark.width - mark_margin);
    mark.y = std::min(mark_margin, std::max(0, height - mark.height));
  }
  std::vector<std::string> lines;
  if (!help_.empty()) {
    lines = split_lines(help_);
    if (!message_.empty()) lines.insert(lines.begin(), {message_, ""});
  } else if (!message_.empty()) {
    lines.push_back(message_);
  }
  if (!lines.empty()) {
    // Wrapped, or smaller, to fit: within the margins where they leave room.
    const int room_x = width > 4 * margin ? margin : 0, room_y = height > 4 * margin ? margin : 0;
    OverlayImage box = fitted_text_box(lines, scale, width - 2 * room_x, height - 2 * room_y);
    if (help_.empty()) {
      box.x = room_x;
      box.y = room_y;
      // Beside the mark where there is room, else below it.
      if (!mark.empty() && box.x + box.width > mark.x && box.y < mark.y + mark.height) {
        box = fitted_text_box(lines, scale, width - 2 * room_x, height - room_y - (mark.y + mark.height + room_y));
        box.x = room_x;
        box.y = mark.y + mark.height + room_y;
      }
    } else {
      box.x = std::max(0, (width - box.width) / 2);
      box.y = std::max(0, (height - box.height) / 2);
    }
    // The small type at the smallest windows can still be too large for
    // what is left: never beyond the window.
    OverlayImage cut;
    cut.x = box.x;
    cut.y = box.y;
    cut.width = std::min(box.width, width - box.x);
    cut.height = std::min(box.height, height - box.y);
    if (cut.width > 0 && cut.height > 0) {
      for (int y = 0; y < cut.height; ++y) {
        const auto row = box.pixels.begin() + static_cast<ptrdiff_t>(y) * box.width;
        cut.pixels.insert(cut.pixels.end(), row, row + cut.width);
      }
      boxes.push_back(std::move(cut));
    }
  }
  if (!mark.empty()) boxes.push_back(std::move(mark));  // over the help, if they meet
  if (boxes.empty()) return {};
  if (boxes.size() == 1) return boxes.front();
  // One image over all of them, clear between.
  OverlayImage all;
  all.x = width;
  all.y = height;
  int right = 0, bottom = 0;
  for (const OverlayImage& b : boxes) {
    all.x = std::min(all.x, b.x);
    all.y = std::min(all.y, b.y);
    right = std::max(right, b.x + b.width);
    bottom = std::max(bottom, b.y + b.height);
  }
  all.width = right - all.x;
  all.height = bottom - all.y;
  all.pixels.assign(static_cast<size_t>(all.width) * all.height, 0);
  for (const OverlayImage& b : boxes) place(b, all);
  return all;
}

}  // namespace cga::window
