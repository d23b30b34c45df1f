// SPDX-License-Identifier: GPL-2.0-or-later
// What the window tests need of X11 beyond xdotool, with no window manager
// running:
//
//   x11_helper close WINDOW      asks the window to close, as a window
//                                manager's close button does (WM_DELETE_WINDOW)
//   x11_helper clipboard TEXT    holds TEXT on the clipboard until killed;
//                                prints "ready" once it does
//   x11_helper managed SECONDS   maps a small window and waits until a window
//                                manager has taken it (put it in a frame of
//                                its own and mapped it), asking again each
//                                second; prints "managed" and ends, or fails
//                                after SECONDS
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

int hold_clipboard(Display* display, const std::string& text) {
  const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  XSetSelectionOwner(display, clipboard, owner, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != owner) {
    std::fprintf(stderr, "x11_helper: cannot own the clipboard\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
      const Atom offered[] = {targets, utf8, XA_STRING};
      XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 3);
    } else if (request.target == utf8 || request.target == XA_STRING) {
      XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    } else {
      reply.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
  }
}

// A window manager that is still starting can lose a window's request to be
// mapped (openbox does: a window asked for then stays unmapped, and a program
// waiting for it waits for ever), though it already owns the screen. It is
// ready once it has mapped a window of ours; until then the request is made
// again.
bool parented_and_viewable(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
  if (children != nullptr) XFree(children);
  XWindowAttributes attributes{};
  return parent != root && XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

int wait_managed(Display* display, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
  XStoreName(display, probe, "x11_helper probe");
  XSelectInput(display, probe, StructureNotifyMask);
  for (int attempt = 0;; ++attempt) {
    XMapWindow(display, probe);
    XFlush(display);
    // A second for the window manager to answer, reading its events.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
      }
      if (parented_and_viewable(display, probe)) {
        std::printf("managed%s\n", attempt > 0 ? (" after " + std::to_string(attempt + 1) + " requests").c_str() : "");
        XDestroyWindow(display, probe);
        XSync(display, False);
        return 0;
      }
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 20);
    }
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) {
      std::fprintf(stderr, "x11_helper: no window manager took a window in %g s (%d requests)\n", seconds,
                   attempt + 1);
      return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_helper close WINDOW | clipboard TEXT | managed SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_helper: cannot open the display\n");
    return 1;
  }
  if (std::strcmp(argv[1], "close") == 0) return close_window(display, std::strtoul(argv[2], nullptr, 0));
  if (std::strcmp(argv[1], "clipboard") == 0) return hold_clipboard(display, argv[2]);
  if (std::strcmp(argv[1], "managed") == 0) return wait_managed(display, std::strtod(argv[2], nullptr));
  std::fprintf(stderr, "x11_helper: unknown command %s\n", argv[1]);
  return 2;
}
