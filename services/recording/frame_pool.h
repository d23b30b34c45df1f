// SPDX-License-Identifier: GPL-2.0-or-later
// The frames a recording renders into, made once and used again: at most
// `capacity` exist, however long the run. A rendered frame is 675 KiB;
// made anew for each picture by the render threads and freed by the
// encoder's, they stayed behind in the threads' allocator arenas, and a
// long recording grew with the run's length and the machine's load.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "display/display.h"

namespace cga::recording {

class FramePool {
 public:
  explicit FramePool(size_t capacity);
  // A frame (its pixels as last left), back in the pool when the last
  // holder lets it go; waits while all are in use. Null once closed.
  std::shared_ptr<Frame> acquire();
  // Every wait, now and later, returns at once.
  void close();
  // Frames made so far (at most the capacity).
  size_t made() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<Frame>> free;
    size_t made = 0;
    size_t capacity = 0;
    bool closed = false;
  };
  // Shared with the frames handed out, which may outlive the pool.
  std::shared_ptr<Shared> shared_;
};

}  // namespace cga::recording
