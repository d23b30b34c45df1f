#include "display/screen_text.h"

#include <algorithm>

namespace cga {

namespace {

// What screen_code and the geometry read besides memory: the columns, the
// row counts, the start address and the mode bits. The cursor and the
// colours are left out: they move and change without changing the text.
uint64_t text_registers(const VideoAdapter& v) {
  return static_cast<uint64_t>(v.crtc[1]) | static_cast<uint64_t>(v.crtc[4]) << 8 |
         static_cast<uint64_t>(v.crtc[6]) << 16 | static_cast<uint64_t>(v.crtc[12]) << 24 |
         static_cast<uint64_t>(v.crtc[13]) << 32 |
         static_cast<uint64_t>(v.mode_control & (mode_bits::graphics | mode_bits::hires_gfx)) << 40;
}

}  // namespace

void ScreenText::read_all(const VideoAdapter& video) {
  geometry_ = screen_text_geometry(video);
  rows_ = screen_rows(video);
  changed_.assign(rows_.size(), 1);
  queued_.assign(static_cast<size_t>(geometry_.rows) * static_cast<size_t>(geometry_.columns), 0);
  pending_.clear();
}

void ScreenText::add_cell(int row, int column) {
  const int cell = row * geometry_.columns + column;
  uint8_t& queued = queued_[static_cast<size_t>(cell)];
  if (queued) return;
  queued = 1;
  pending_.push_back(cell);
}

void ScreenText::collect_text_cells(const VideoAdapter& video, int block) {
  // Cell number L of the screen is the word (start + L) mod 8192 of memory;
  // a screen of more than 8192 cells shows some words twice.
  const int cells = geometry_.rows * geometry_.columns;
  const int words = VideoMemory::kBlockBytes / 2;
  for (int word = block * words; word < (block + 1) * words; ++word) {
    for (int cell = (word - video.start_address()) & 0x1FFF; cell < cells; cell += 0x2000)
      add_cell(cell / geometry_.columns, cell % geometry_.columns);
  }
}

void ScreenText::collect_graphics_cells(const VideoAdapter& video, int block) {
  // A block lies within one scan line: 80 bytes a line, 100 lines a bank,
  // the even lines in the first bank and the odd ones in the second.
  const int offset = block * VideoMemory::kBlockBytes;
  const int within = offset & 0x1FFF;
  const int line = within / 80;
  if (line >= 100) return;  // the 192 bytes after each bank are not shown
  const int y = line * 2 + ((offset & 0x2000) ? 1 : 0);
  const int first = within % 80;
  const int bytes_a_cell = video.hires_graphics() ? 1 : 2;
  for (int column = first / bytes_a_cell; column < (first + VideoMemory::kBlockBytes) / bytes_a_cell; ++column)
    add_cell(y / 8, column);
}

bool ScreenText::update(const VideoAdapter& video) {
  const uint64_t registers = text_registers(video);
  if (!valid_ || registers != registers_) {
    valid_ = true;
    registers_ = registers;
    seen_ = video.memory.changes();
    read_all(video);
    return true;
  }
  std::fill(changed_.begin(), changed_.end(), 0);
  if (video.memory.changes() == seen_ || geometry_.columns == 0) {
    seen_ = video.memory.changes();
    return false;
  }
  video.memory.for_each_changed_block(seen_, [&](int block) {
    if (video.graphics()) {
      collect_graphics_cells(video, block);
    } else {
      collect_text_cells(video, block);
    }
  });
  seen_ = video.memory.changes();
  bool any = false;
  for (const int cell : pending_) {
    queued_[static_cast<size_t>(cell)] = 0;
    const int row = cell / geometry_.columns;
    const int column = cell % geometry_.columns;
    const char code = static_cast<char>(screen_code(video, row, column));
    char& shown = rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
    if (shown == code) continue;
    shown = code;
    changed_[static_cast<size_t>(row)] = 1;
    any = true;
  }
  pending_.clear();
  return any;
}

}  // namespace cga
