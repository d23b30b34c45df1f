// SPDX-License-Identifier: GPL-2.0-or-later
// A desktop for the window tests: Xvfb on a free display, programs started
// on it and waited for, xdotool and ImageMagick's `import`, PNG pictures.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cga::test::desktop {

// Whether a program is on PATH.
bool have_tool(const std::string& name);

// How long the desktop's helpers wait for what a test needs (the window
// mapped, the window manager up) by default. Generous: on a loaded machine
// with two cores a program under the sanitizers takes many seconds to start,
// and the deadline costs nothing when all goes well.
inline constexpr double kPatience = 60;

// Xvfb on a display number that it picks itself (-displayfd), made the
// DISPLAY of this process and so of the programs it starts. The number is
// not guessed: display numbers are shared with every X server on the machine
// (abstract sockets belong to the network namespace, so a chroot's or a
// container's X servers take numbers from the host's too), and only the
// server can tell which it got. Its root window carries a mark of this
// process, so that a failure can show that the tests still talk to it.
class VirtualDisplay {
 public:
  // Returns false, with the reason, when Xvfb does not start.
  bool start(int width, int height, std::string& why);
  ~VirtualDisplay();
  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }
  // Ends the server at once (SIGKILL), as a crash of it would, and reaps it.
  void kill_server();

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A program started with extra environment variables ("NAME=value"), its
// standard output and error going to files.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& output_path, const std::string& error_path);
  ~Process();  // kills it if it still runs
  pid_t pid() const { return pid_; }
  // Its exit status (128 + N for signal N), or nullopt if it has not ended
  // within `seconds`.
  std::optional<int> wait(double seconds);
  bool running();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A program that opens a window on this display, through SDL's X11 driver,
// with `environment` besides, its standard output and error going to
// `folder`/stdout.txt and `folder`/stderr.txt.
std::unique_ptr<Process> start_window(const std::vector<std::string>& argv, std::vector<std::string> environment,
                                      const std::string& folder);

struct CommandResult {
  int status = -1;
  std::string output;  // standard output, trailing blanks removed
};
// Runs a shell command.
CommandResult shell(const std::string& command);

// The id of the first visible (mapped) window whose title matches `title` (a
// regular expression), waited for up to `seconds`; empty if none comes, and
// then the state of the desktop (describe_desktop) is written to standard
// error, which the test's output shows. With `focus`, the window gets the
// keyboard and the pointer is moved into it.
std::string find_window(const std::string& title, bool focus, double seconds = kPatience);

// What the desktop is like now, for a failure's message: the display in use
// and whether its Xvfb still runs and is still the one started here; the
// windows whose title matches `title` (if given), mapped or not; the window
// manager, if one was started, alive or not, and its errors; the whole
// window tree (xwininfo -root -tree).
std::string describe_desktop(const std::string& title = "");

// openbox, a small window manager (Debian's), on this process's display.
class WindowManager {
 public:
  // Starts it with its output in `folder`, and waits until it manages
  // windows: it has said on the root window that it owns the screen
  // (_NET_SUPPORTING_WM_CHECK naming a window of its own), and it has put a
  // window of x11_helper's in a frame. The first alone is not enough: a
  // window mapped while openbox is still starting is never mapped. False,
  // with the reason and the evidence, otherwise.
  bool start(const std::string& folder, std::string& why, double seconds = kPatience);
  ~WindowManager();
  bool running();
  // "openbox (pid N) runs" or how it ended, with what it wrote on its
  // standard error.
  std::string describe();

 private:
  std::unique_ptr<Process> process_;
  std::string output_path_, errors_path_;
};

// Polls `condition` every `interval` seconds until it holds or `seconds` pass.
bool wait_until(const std::function<bool()>& condition, double seconds, double interval = 0.05);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
std::optional<Image> read_png(const std::string& path);

// How a screenshot of the window compares with the frame it should show, the
// picture placed as the front-end places it. A window pixel whose square lies
// within one frame pixel must show that pixel's colour; one that straddles a
// seam may blend the frame pixels it straddles, and nothing else; around the
// picture everything is black.
struct Comparison {
  int wrong_bars = 0;     // pixels around the picture that are not black
  int wrong_inside = 0;   // pixels within one frame pixel that show another colour
  int wrong_seams = 0;    // pixels on a seam that are not a blend of its two sides
  int blended = 0;        // pixels on a seam that blend (they are sharp-bilinear's)
  std::string first_fault;
  bool same() const { return wrong_bars == 0 && wrong_inside == 0 && wrong_seams == 0; }
  std::string describe() const;
};
Comparison compare_window(const Image& window, const Image& frame);

}  // namespace cga::test::desktop
