// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/frame_pool.h"

namespace cga::recording {

FramePool::FramePool(size_t capacity) : shared_(std::make_shared<Shared>()) { shared_->capacity = capacity; }

std::shared_ptr<Frame> FramePool::acquire() {
  std::unique_lock lock(shared_->mutex);
  // A frame is made only when none is free, so made counts up to capacity and stays there.
  shared_->freed.wait(lock, [this] {
    return shared_->closed || !shared_->free.empty() || shared_->made < shared_->capacity;
  });
  if (shared_->closed) return nullptr;
  std::unique_ptr<Frame> frame;
  if (!shared_->free.empty()) {
    frame = std::move(shared_->free.back());
    shared_->free.pop_back();
  } else {
    // Counted before the lock is dropped: with capacity 6 and made at 5, two callers cannot both
    // make the sixth.
    ++shared_->made;
    lock.unlock();
    frame = std::make_unique<Frame>();
  }
  // The deleter puts the frame back in the list instead of freeing it; its own reference keeps the
  // mutex and list alive until then.
  return std::shared_ptr<Frame>(frame.release(), [shared = shared_](Frame* returned) {
    {
      std::lock_guard back(shared->mutex);
      shared->free.emplace_back(returned);
    }
    shared->freed.notify_one();
  });
}

void FramePool::close() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
  }
  shared_->freed.notify_all();
}

size_t FramePool::made() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->made;
}

}  // namespace cga::recording
