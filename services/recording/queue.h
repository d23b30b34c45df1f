// SPDX-License-Identifier: GPL-2.0-or-later
// A queue between two threads that holds at most `capacity` items of the
// kinds that count (pictures) and at most `others` of the rest (tones, the
// end). The sender either waits for room or is told there is none; closing
// it wakes both sides for good.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace cga::recording {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity, size_t others = SIZE_MAX) : capacity_(capacity), others_(others) {}

  // False when the queue is full for the item's kind and `may_wait` is
  // false, or once the queue is closed.
  bool push(T&& item, bool counts, bool may_wait) {
    std::unique_lock lock(mutex_);
    auto room = [&] { return counts ? counted_ < capacity_ : items_.size() - counted_ < others_; };
    if (!room()) {
      if (!may_wait) return false;
      changed_.wait(lock, [&] { return closed_ || room(); });
    }
    if (closed_) return false;
    if (counts) ++counted_;
    items_.push_back({std::move(item), counts});
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  // The next item, waiting for one; empty once closed.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    Entry entry = std::move(items_.front());
    items_.pop_front();
    if (entry.counts) --counted_;
    lock.unlock();
    changed_.notify_all();
    return std::move(entry.item);
  }

  // Drops what is queued; every push and pop from now on fails at once.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
    counted_ = 0;
    changed_.notify_all();
  }

 private:
  struct Entry {
    T item;
    bool counts;
  };
  size_t capacity_;
  size_t others_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> items_;
  size_t counted_ = 0;
  bool closed_ = false;
};

}  // namespace cga::recording
