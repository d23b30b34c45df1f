// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/render_pool.h"

namespace cga::recording {

RenderPool::RenderPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

RenderPool::~RenderPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Waits for queued tasks as well as running ones, so whatever blocks them must be released
  // first.
  for (std::thread& t : threads_) t.join();
}

void RenderPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_one();
}

void RenderPool::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // Stopping alone does not end a thread: tasks already queued are still run.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    // Tasks run unlocked, so that the threads work side by side.
    lock.unlock();
    task();
  }
}

}  // namespace cga::recording
