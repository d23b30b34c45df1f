// SPDX-License-Identifier: GPL-2.0-or-later
// What a reader of video memory learns from its count of writes must be
// exactly the blocks written since, whatever mix of writes came between
// and however long ago the reader last looked: held to a plain record of
// every write.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "machine/video_memory.h"

namespace cga {
namespace {

struct Record {
  std::map<uint64_t, std::set<int>> blocks_at;  // the count after each write, and the blocks it wrote
  uint64_t whole = 0;                           // the last write through a pointer to all of memory

  std::set<int> since(uint64_t count) const {
    std::set<int> out;
    if (whole > count) {
      for (int block = 0; block < VideoMemory::kBlocks; ++block) out.insert(block);
      return out;
    }
    for (auto it = blocks_at.upper_bound(count); it != blocks_at.end(); ++it) out.insert(it->second.begin(), it->second.end());
    return out;
  }
};

TEST(VideoMemory, TellsEveryReaderTheBlocksWrittenSinceItsLook) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    VideoMemory memory;
    Record record;
    // Readers that look often, now and then, and hardly ever.
    std::vector<uint64_t> looked(6, 0);
    for (int step = 0; step < 4000; ++step) {
      const int kind = below(100);
      if (kind < 60) {
        // One byte; often beside the last one, as a cell's character and
        // then its attribute are written.
        static int last = 0;
        const int at = below(3) == 0 ? below(kVideoMemorySize) : (last + below(4)) % kVideoMemorySize;
        last = at;
        memory[static_cast<size_t>(at)] = static_cast<uint8_t>(step);
        record.blocks_at[memory.changes()] = {at / VideoMemory::kBlockBytes};
      } else if (kind < 90) {
        const int offset = below(kVideoMemorySize - 1);
        const int length = 1 + below(std::min(kVideoMemorySize - offset, below(4) == 0 ? 2000 : 90));
        memory.span(static_cast<size_t>(offset), static_cast<size_t>(length))[0] = 1;
        std::set<int> blocks;
        for (int b = offset / VideoMemory::kBlockBytes; b <= (offset + length - 1) / VideoMemory::kBlockBytes; ++b)
          blocks.insert(b);
        record.blocks_at[memory.changes()] = blocks;
      } else if (kind < 92) {
        memory.data()[below(kVideoMemorySize)] = 2;
        record.whole = memory.changes();
      } else {
        // A reader looks.
        const size_t reader = static_cast<size_t>(below(100) < 70 ? below(2) : 2 + below(4));
        std::multiset<int> visited;
        memory.for_each_changed_block(looked[reader], [&](int block) { visited.insert(block); });
        const std::set<int> expected = record.since(looked[reader]);
        ASSERT_EQ(std::set<int>(visited.begin(), visited.end()), expected)
            << "seed " << seed << " step " << step << " reader " << reader << " since " << looked[reader];
        ASSERT_EQ(visited.size(), expected.size()) << "a block visited twice, seed " << seed << " step " << step;
        // The log as it comes, where it holds every block written since:
        // the same blocks, some perhaps more than once.
        if (memory.few_changed_since(looked[reader])) {
          std::set<int> logged;
          memory.for_each_logged_block(looked[reader], [&](int block) { logged.insert(block); });
          ASSERT_EQ(logged, expected) << "the log, seed " << seed << " step " << step << " reader " << reader;
        }
        looked[reader] = memory.changes();
      }
    }
  }
}

}  // namespace
}  // namespace cga
