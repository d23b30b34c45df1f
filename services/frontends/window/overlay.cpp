#include "frontends/window/overlay.h"

#include <algorithm>
#include <sstream>

#include "display/cp437.h"
#include "display/font.h"

namespace cga::window {

namespace {

constexpr uint32_t kBox = 0xC0000000;   // black, three quarters opaque
constexpr uint32_t kInk = 0xFFFFFFFF;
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

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

OverlayImage text_box(const std::vector<std::string>& lines, int scale) {
  scale = std::max(scale, 1);
  std::vector<std::vector<uint8_t>> codes;
  size_t columns = 0;
  for (const std::string& line : lines) {
    codes.push_back(to_cp437(line));
    columns = std::max(columns, codes.back().size());
  }
  OverlayImage box;
  if (codes.empty() || columns == 0) return box;
  const int margin = kGlyph * scale / 2;
  const int cell = kGlyph * scale;
  box.width = static_cast<int>(columns) * cell + 2 * margin;
  box.height = static_cast<int>(codes.size()) * kLinePitch * scale + 2 * margin;
  box.pixels.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), kBox);
  for (size_t row = 0; row < codes.size(); ++row) {
    for (size_t column = 0; column < codes[row].size(); ++column) {
      const auto& glyph = kFont[codes[row][column]];
      const int left = margin + static_cast<int>(column) * cell;
      const int top = margin + static_cast<int>(row) * kLinePitch * scale;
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

OverlayImage Overlay::image(int width, int height) {
  changed_ = false;
  // Large enough to read on a large window, small enough to leave the
  // picture mostly in view: about 30 lines of text to the window's height.
  const int scale = std::clamp(height / 300, 1, 4);
  std::vector<std::string> lines;
  if (!help_.empty()) {
    lines = split_lines(help_);
    if (!message_.empty()) lines.insert(lines.begin(), {message_, ""});
  } else if (!message_.empty()) {
    lines.push_back(message_);
  }
  OverlayImage box = text_box(lines, scale);
  if (box.empty()) return box;
  // Too wide or tall for the window: smaller, down to the characters' own size.
  for (int s = scale - 1; s >= 1 && (box.width > width || box.height > height); --s) box = text_box(lines, s);
  const int margin = 8 * scale;
  if (help_.empty()) {
    box.x = margin;
    box.y = margin;
  } else {
    box.x = std::max(0, (width - box.width) / 2);
    box.y = std::max(0, (height - box.height) / 2);
  }
  return box;
}

}  // namespace cga::window
