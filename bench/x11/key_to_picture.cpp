// SPDX-License-Identifier: GPL-2.0-or-later
// The time from a key event to the first picture of a window that shows its
// effect, under X (bench/window_key_latency.sh drives it):
//
//   key_to_picture WINDOW COUNT KEYSYM...
//
// COUNT times, after a rest of 300 to 600 ms (a random phase of the
// window's frames each time), the next of the KEYSYMs (in turn) is pressed
// and released through XTEST, as a keyboard does, and the window's picture
// is read back through shared memory until it differs from every picture
// it showed at rest before the key (a blinking cursor shows two). The
// window must have the focus. Prints each time in ms, then the median and
// the worst.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Grab {
  Display* display;
  Window window;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};

  Grab(Display* d, Window w, int width, int height) : display(d), window(w) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, w, &attributes);
    image = XShmCreateImage(d, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr, &shm,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height),
                       IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(d, &shm);
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
  }
  ~Grab() {
    XShmDetach(display, &shm);
    XDestroyImage(image);
    shmdt(shm.shmaddr);
  }
  size_t bytes() const { return static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height); }
  bool take() { return XShmGetImage(display, window, image, 0, 0, AllPlanes) != 0; }
};

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: key_to_picture WINDOW COUNT KEYSYM...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "key_to_picture: cannot open the display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor) || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "key_to_picture: the display has no XTEST or MIT-SHM\n");
    return 1;
  }
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const int count = std::atoi(argv[2]);
  std::vector<KeyCode> keys;
  for (int i = 3; i < argc; ++i) {
    const KeySym sym = XStringToKeysym(argv[i]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "key_to_picture: no key for %s\n", argv[i]);
      return 1;
    }
    keys.push_back(code);
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  auto before = std::make_unique<Grab>(display, window, attributes.width, attributes.height);
  auto now = std::make_unique<Grab>(display, window, attributes.width, attributes.height);

  std::mt19937 random(27);
  std::uniform_int_distribution<int> rest_ms(300, 600);
  std::vector<double> times;
  // The pictures the window shows at rest: one, or two where a cursor
  // blinks. Gathered during each rest from reads every 10 ms; a third
  // picture means it was still changing, and the gathering starts again.
  std::vector<std::vector<char>> at_rest;
  const auto rest_picture = [&](const Grab& grab) {
    for (const auto& picture : at_rest)
      if (std::memcmp(picture.data(), grab.image->data, grab.bytes()) == 0) return true;
    return false;
  };
  for (int i = 0; i < count; ++i) {
    at_rest.clear();
    const Clock::time_point rest = Clock::now();
    const int rest_for = rest_ms(random);
    while (ms_since(rest) < rest_for || at_rest.empty()) {
      if (!before->take()) return 1;
      if (!rest_picture(*before)) {
        if (at_rest.size() == 2) at_rest.clear();
        at_rest.emplace_back(before->image->data, before->image->data + before->bytes());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const KeyCode key = keys[static_cast<size_t>(i) % keys.size()];
    const Clock::time_point pressed = Clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    bool seen = false;
    while (ms_since(pressed) < 2000) {
      // A read every half millisecond: the X server serves one client at a
      // time, and reading back without a pause would hold up the window's
      // own drawing.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      if (!now->take()) return 1;
      if (!rest_picture(*now)) {
        seen = true;
        break;
      }
    }
    const double ms = ms_since(pressed);
    if (!seen) {
      std::fprintf(stderr, "key_to_picture: key %d changed nothing within 2 s\n", i + 1);
      return 1;
    }
    times.push_back(ms);
    std::printf("%.2f\n", ms);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  std::printf("median %.2f ms, worst %.2f ms, of %zu keys\n", median, sorted.back(), n);
  std::fflush(stdout);
  before.reset();
  now.reset();
  XCloseDisplay(display);
  return 0;
}
