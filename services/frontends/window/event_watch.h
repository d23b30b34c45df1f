// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the desktop may have sent events, told without reading them: on
// X11 a look at Xlib's queue and at the connection. Reading SDL's events
// costs several system calls even when there are none, and a program at a
// prompt would do it 60 times a second for nothing.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace cga::window {

class EventWatch {
 public:
  // For the window's desktop (SDL's video must be initialised).
  explicit EventWatch(SDL_Window* window);
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;
  ~EventWatch();

  // False only where it is sure that nothing is waiting: SDL's own queue is
  // empty, and so are Xlib's and the X connection. Every so often true all
  // the same, for what comes by other ways (an input method's messages).
  bool maybe_pending();
  // Sleeps `us` microseconds, or less where the X connection has something
  // to read first (or a signal comes); then as maybe_pending. The one wait
  // does for both sleeping and looking, one system call a frame.
  bool wait(double us);

 private:
  bool queued();

  void* xlib_ = nullptr;
  void* display_ = nullptr;
  int fd_ = -1;
  int (*events_queued_)(void*, int) = nullptr;
  uint32_t quiet_looks_ = 0;
};

}  // namespace cga::window
