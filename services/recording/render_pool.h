// SPDX-License-Identifier: GPL-2.0-or-later
// A few threads that render recorded frames side by side: rendering is most
// of a recording's work, and each frame depends only on its own adapter copy,
// so frames can be made at once and taken in order by the encoder.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cga::recording {

class RenderPool {
 public:
  explicit RenderPool(int threads);
  ~RenderPool();  // finishes the tasks given, then stops
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace cga::recording
