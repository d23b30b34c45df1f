// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter's 16 KiB of video memory, which remembers where it was written:
// a count of writes and, for every block of 16 bytes, the count at its last
// write. A reader that keeps the count of its last look learns what changed
// since then without comparing the 16 KiB (the screen's text for wait-text,
// a front-end deciding whether to draw).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cga {

inline constexpr int kVideoMemorySize = 0x4000;  // 16 KiB at segment B800

class VideoMemory {
 public:
  // 16 bytes are 8 text cells, or a fifth of a graphics scan line: no block
  // spans two scan lines (80 bytes each, banks at 0 and 2000 hex).
  static constexpr int kBlockBytes = 16;
  static constexpr int kBlocks = kVideoMemorySize / kBlockBytes;
  // Blocks are looked at 64 at a time, so a look that finds little changed
  // costs a few dozen compares.
  static constexpr int kGroupBlocks = 64;
  static constexpr int kGroups = kBlocks / kGroupBlocks;

  static constexpr std::size_t size() { return kVideoMemorySize; }

  uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  const uint8_t* data() const { return bytes_.data(); }
  const uint8_t* begin() const { return bytes_.data(); }
  const uint8_t* end() const { return bytes_.data() + kVideoMemorySize; }
  const std::array<uint8_t, kVideoMemorySize>& bytes() const { return bytes_; }

  // Every access that can write counts as a write: one byte through [], all
  // of memory through a pointer or iterator. A pointer counts when it is
  // taken, so write through it before machine time moves on.
  uint8_t& operator[](std::size_t i) {
    touch(i);
    return bytes_[i];
  }
  uint8_t* data() {
    touch_all();
    return bytes_.data();
  }
  // The bytes from `offset` to write `length` of them: only their blocks
  // count as written.
  uint8_t* span(std::size_t offset, std::size_t length) {
    ++changes_;
    for (std::size_t block = offset / kBlockBytes; block <= (offset + length - 1) / kBlockBytes; ++block) {
      blocks_[block] = changes_;
      groups_[block / kGroupBlocks] = changes_;
      log(block);
    }
    return bytes_.data() + offset;
  }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + kVideoMemorySize; }
  void fill(uint8_t value) {
    touch_all();
    bytes_.fill(value);
  }

  // The pictures two memories give depend on their bytes alone.
  friend bool operator==(const VideoMemory& a, const VideoMemory& b) { return a.bytes_ == b.bytes_; }

  // --- what changed: counts of writes, rising from 0.
  uint64_t changes() const { return changes_; }
  uint64_t group_changed(int group) const { return later(groups_[static_cast<std::size_t>(group)]); }
  uint64_t block_changed(int block) const { return later(blocks_[static_cast<std::size_t>(block)]); }

  // Whether the blocks written after the count `since` are few: those the
  // log of the latest writes holds (for_each_changed_block then costs a
  // few compares a block, not a look at every block's count).
  bool few_changed_since(uint64_t since) const { return since >= log_floor_ && since >= all_; }

  // Where a block lies on a graphics screen: a block lies within one scan
  // line (80 bytes a line, 100 lines a bank, the even lines in the first
  // bank and the odd ones in the second). `y` is -1 for the 192 bytes after
  // each bank, which are not shown; `byte` is its first within the line.
  struct GraphicsPlace {
    int y;
    int byte;
  };
  static GraphicsPlace graphics_place(int block) {
    const int offset = block * kBlockBytes;
    const int within = offset & 0x1FFF;
    const int line = within / 80;
    if (line >= 100) return {-1, 0};
    return {line * 2 + ((offset & 0x2000) ? 1 : 0), within % 80};
  }

  // Calls `visit(block)` for every entry of the log written after the count
  // `since`, newest first, where few_changed_since(since): a block written,
  // another, then the first again is visited twice. For a reader to whom a
  // second visit costs a compare (a look once a frame), cheaper than
  // finding the ones seen.
  template <class Visit>
  void for_each_logged_block(uint64_t since, Visit&& visit) const {
    for (unsigned n = log_next_; n != log_next_ - kLogEntries; --n) {
      const LogEntry& entry = log_[(n - 1) % kLogEntries];
      if (entry.stamp <= since) return;
      visit(static_cast<int>(entry.block));
    }
  }

  // Calls `visit(block)` once for every block written after the count
  // `since`, in no particular order.
  template <class Visit>
  void for_each_changed_block(uint64_t since, Visit&& visit) const {
    if (changes_ <= since) return;
    if (few_changed_since(since)) {
      // A reader that looks once a frame finds the few blocks written since
      // in the log, newest first; a block written twice is visited once:
      // while the entries are few (a look once a frame finds one or two)
      // by comparing with those before, then by a bit a block.
      constexpr unsigned kCompared = 8;
      std::array<uint64_t, kBlocks / 64> visited;
      const auto at = [&](unsigned n) -> const LogEntry& { return log_[(log_next_ - 1 - n) % kLogEntries]; };
      for (unsigned n = 0; n < kLogEntries; ++n) {
        const LogEntry& entry = at(n);
        if (entry.stamp <= since) break;
        if (n < kCompared) {
          unsigned m = 0;
          while (m < n && at(m).block != entry.block) ++m;
          if (m < n) continue;
        } else {
          if (n == kCompared) {
            visited.fill(0);
            for (unsigned m = 0; m < n; ++m) visited[at(m).block / 64] |= 1ull << (at(m).block % 64);
          }
          uint64_t& word = visited[entry.block / 64];
          const uint64_t bit = 1ull << (entry.block % 64);
          if (word & bit) continue;
          word |= bit;
        }
        visit(static_cast<int>(entry.block));
      }
      return;
    }
    for (int group = 0; group < kGroups; ++group) {
      if (group_changed(group) <= since) continue;
      for (int block = group * kGroupBlocks; block < (group + 1) * kGroupBlocks; ++block)
        if (block_changed(block) > since) visit(block);
    }
  }

 private:
  void touch(std::size_t i) {
    ++changes_;
    blocks_[i / kBlockBytes] = changes_;
    groups_[i / (kBlockBytes * kGroupBlocks)] = changes_;
    log(i / kBlockBytes);
  }
  void touch_all() { all_ = ++changes_; }
  uint64_t later(uint64_t stamp) const { return stamp > all_ ? stamp : all_; }

  // The log of the blocks written last: a write to the block of the newest
  // entry (a cell's character, then its attribute) only renews that entry.
  // An entry written over takes its count into log_floor_: the log then
  // holds every block written after log_floor_.
  void log(std::size_t block) {
    LogEntry& newest = log_[(log_next_ - 1) % kLogEntries];
    if (newest.block == block && newest.stamp != 0) {
      newest.stamp = changes_;
      return;
    }
    LogEntry& oldest = log_[log_next_ % kLogEntries];
    if (oldest.stamp > log_floor_) log_floor_ = oldest.stamp;
    oldest = {changes_, static_cast<uint16_t>(block)};
    ++log_next_;
  }

  std::array<uint8_t, kVideoMemorySize> bytes_{};
  uint64_t changes_ = 0;
  uint64_t all_ = 0;  // the last write through a pointer, to any byte
  std::array<uint64_t, kBlocks> blocks_{};
  std::array<uint64_t, kGroups> groups_{};
  struct LogEntry {
    uint64_t stamp = 0;  // the count at the block's last write (0: never used)
    uint16_t block = 0;
  };
  static constexpr unsigned kLogEntries = 64;  // a power of two: the index wraps with the count
  std::array<LogEntry, kLogEntries> log_{};
  unsigned log_next_ = 0;  // entries written, ever
  uint64_t log_floor_ = 0;
};

}  // namespace cga
