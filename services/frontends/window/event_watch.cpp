// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/event_watch.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <time.h>

#include <algorithm>

namespace cga::window {

namespace {

// Looks that find nothing before one reads the events anyway: about 100 ms
// at a look a frame.
constexpr uint32_t kQuietLooks = 6;

}  // namespace

EventWatch::EventWatch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // Xlib as SDL loaded it for its X11 driver.
  xlib_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib_ == nullptr) return;
  using ConnectionNumber = int (*)(void*);
  const auto connection = reinterpret_cast<ConnectionNumber>(dlsym(xlib_, "XConnectionNumber"));
  events_queued_ = reinterpret_cast<int (*)(void*, int)>(dlsym(xlib_, "XEventsQueued"));
  if (connection == nullptr || events_queued_ == nullptr) {
    events_queued_ = nullptr;
    return;
  }
  display_ = info.info.x11.display;
  fd_ = connection(display_);
#else
  (void)window;
#endif
}

EventWatch::~EventWatch() {
  if (xlib_ != nullptr) dlclose(xlib_);
}

bool EventWatch::queued() {
  if (++quiet_looks_ >= kQuietLooks) {
    quiet_looks_ = 0;
    return true;
  }
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  constexpr int kQueuedAlready = 0;  // Xlib's QueuedAlready: no reading, no flushing
  return events_queued_(display_, kQueuedAlready) > 0;
}

bool EventWatch::maybe_pending() {
  if (events_queued_ == nullptr || fd_ < 0) return true;
  if (queued()) return true;
  pollfd connection{fd_, POLLIN, 0};
  return poll(&connection, 1, 0) != 0;
}

bool EventWatch::wait(double us) {
  const auto whole = static_cast<long long>(std::max(us, 0.0));
  const timespec time{static_cast<time_t>(whole / 1000000), static_cast<long>((whole % 1000000) * 1000)};
  if (events_queued_ == nullptr || fd_ < 0) {
    nanosleep(&time, nullptr);
    return true;
  }
  pollfd connection{fd_, POLLIN, 0};
  if (ppoll(&connection, 1, &time, nullptr) != 0) return true;  // something to read, or a signal
  return queued();
}

}  // namespace cga::window
