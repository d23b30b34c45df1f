// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "frontends/window/layout.h"

// Gives the window tests a private X desktop, the programs that run on it, and a check of what the
// screen shows. A VirtualDisplay is started first, since it sets DISPLAY in this process and the
// programs and shell commands started later inherit it; a WindowManager may follow, then the
// window under test. Queries of the desktop go through shell, which runs the X command-line tools.
// Two file-level pointers let describe_desktop report on the display and window manager when
// something fails. read_png loads a screenshot and compare_window judges it pixel by pixel.
extern char** environ;

namespace cga::test::desktop {

namespace {

// Turns a raw waitpid status into one number, as a shell does: exit(3) gives 3, death by SIGTERM
// (15) gives 143.
std::optional<int> decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return std::nullopt;
}

void kill_and_reap(pid_t pid) {
  // kill() takes 0 and negative numbers as process groups, and -1 as every process it may signal,
  // so a pid that was never set must stop here.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int raw = 0;
  waitpid(pid, &raw, 0);
}

// The display and the window manager this process started, for
// describe_desktop.
VirtualDisplay* current_display = nullptr;
// Both pointers own nothing. The destructors clear them, so that describe_desktop does not follow
// one to an object that is gone.
WindowManager* current_window_manager = nullptr;

// The mark on the root window of the Xvfb started here.
constexpr const char* kMark = "CGA_TEST_DESKTOP";
// Holds this process's pid, so describe_desktop can print the mark found on the root window beside
// the one expected.
std::string mark_value() { return "test process " + std::to_string(getpid()); }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// At most `lines` lines of `text`, saying how many were left out.
std::string first_lines(const std::string& text, int lines) {
  std::istringstream in(text);
  std::string out, line;
  int n = 0, left = 0;
  while (std::getline(in, line)) {
    if (n++ < lines) {
      out += line + "\n";
    } else {
      ++left;
    }
  }
  if (left > 0) out += "[" + std::to_string(left) + " more lines]\n";
  return out;
}

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// The name goes into the command unquoted. A path with slashes works too, and then asks whether
// that file can be executed.
bool have_tool(const std::string& name) {
  return shell("command -v " + name + " >/dev/null 2>&1").status == 0;
}

bool VirtualDisplay::start(int width, int height, std::string& why) {
  if (!have_tool("Xvfb")) {
    why = "Xvfb is not installed";
    return false;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    why = "no pipe";
    return false;
  }
  // The child inherits the pipe's write end under the same number, and Xvfb is told that number as
  // text.
  const std::string fd = std::to_string(pipe_fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_fds[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // With -noreset the server keeps its state when its last client leaves; otherwise the mark
    // would vanish as soon as the xprop that set it disconnected.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only if the exec failed. _exit ends the child without running the exit handlers or
    // flushing the buffers copied from the parent.
    _exit(127);
  }
  // While the parent held this end open, an Xvfb that died early would give no end of file, and
  // the loop below would run to its deadline.
  close(pipe_fds[1]);
  // Xvfb writes the display number it took once it is ready for clients.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    // Waits at most 100 ms at a time, so the deadline is looked at again even if nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(pipe_fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(pipe_fds[0]);
  // Also the way out when fork failed: no child holds the pipe, the read ends at once, and
  // kill_and_reap ignores the pid of -1.
  if (number.empty()) {
    why = "Xvfb did not start";
    kill_and_reap(pid_);
    pid_ = -1;
    return false;
  }
  name_ = ":" + number;
  // Set here rather than for one child, so that xdotool, xprop and import, run through shell,
  // reach this server as well.
  setenv("DISPLAY", name_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  current_display = this;
  if (have_tool("xprop")) shell(std::string("xprop -root -f ") + kMark + " 8s -set " + kMark + " '" + mark_value() + "'");
  return true;
}

VirtualDisplay::~VirtualDisplay() {
  if (current_display == this) current_display = nullptr;
  if (pid_ <= 0) return;
  // The server gets about 2 seconds (100 polls of 20 ms) to end by itself before SIGKILL.
  kill(pid_, SIGTERM);
  int raw = 0;
  for (int i = 0; i < 100 && waitpid(pid_, &raw, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill_and_reap(pid_);
}

void VirtualDisplay::kill_server() {
  if (pid_ <= 0) return;
  kill_and_reap(pid_);
  // Tells the destructor that there is nothing left to end, and describe_desktop that the server
  // has ended.
  pid_ = -1;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& output_path, const std::string& error_path) {
  std::vector<std::string> env;
  // Copies this process's environment except the names the caller sets, so no name appears twice:
  // with A=1 here and A=2 asked for, the child gets only A=2.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& x) { return x.substr(0, x.find('=')) == key; });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  // Under the sanitizers, a window's system libraries (D-Bus, and the X
  // libraries SDL loads and unloads) hold allocations to the end of the
  // process, which LeakSanitizer reports as leaks. Our own code's leaks are
  // checked by the tests that run in-process.
  const auto asan = std::find_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
  // Options already in the variable are kept; the leak setting is joined to them with a colon.
  if (asan != env.end()) {
    *asan += ":detect_leaks=0";
  } else {
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  pid_ = fork();
  if (pid_ == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // Both files are emptied at the start, so a second program given the same paths replaces what
    // the first one wrote. The folder must exist already.
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // execve does not search PATH, so argv[0] has to be a path. A failure is not seen by the
    // constructor; it shows later as status 127 from wait.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
}

Process::~Process() {
  // A known status means the process was already reaped, and its pid may by now belong to another
  // one.
  if (!status_) kill_and_reap(pid_);
}

std::optional<int> Process::wait(double seconds) {
  // A child can be reaped only once, so the status is kept for later calls.
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = decode_status(raw);
      return status_;
    }
    // Checked after waitpid, so wait(0) still polls once and returns without sleeping.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Finding that the process has ended also reaps it and stores the status for the next wait.
bool Process::running() { return !wait(0).has_value(); }

std::unique_ptr<Process> start_window(const std::vector<std::string>& argv, std::vector<std::string> environment,
                                      const std::string& folder) {
  environment.push_back("SDL_VIDEODRIVER=x11");
  return std::make_unique<Process>(argv, environment, folder + "/stdout.txt", folder + "/stderr.txt");
}

// Only standard output is captured; a command that wants its errors in the result adds 2>&1
// itself. The status stays -1 if the command could not be started.
CommandResult shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int raw = pclose(pipe);
  result.status = decode_status(raw).value_or(-1);
  // The cast matters because isspace is undefined for negative char values, which bytes of UTF-8
  // text can be.
  while (!result.output.empty() && std::isspace(static_cast<unsigned char>(result.output.back())))
    result.output.pop_back();
  return result;
}

std::string find_window(const std::string& title, bool focus, double seconds) {
  std::string id;
  const auto start = std::chrono::steady_clock::now();
  const bool found = wait_until(
      [&] {
        const auto r = shell("xdotool search --onlyvisible --name " + quoted(title) + " 2>/dev/null");
        // Takes the first line when several windows match; with a single line, find returns npos
        // and the whole output is taken.
        id = r.output.substr(0, r.output.find('\n'));
        return !id.empty();
      },
      seconds, 0.1);
  if (!found) {
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cerr << "find_window: no visible window named " << quoted(title) << " after " << waited
              << " s. The desktop:\n"
              << describe_desktop(title) << std::flush;
    return "";
  }
  if (focus) {
    // --sync waits until the window has the focus; a window manager that
    // never gives it would hold the test here without a deadline.
    const auto r = shell("timeout " + std::to_string(static_cast<int>(seconds)) + " xdotool windowfocus --sync " + id +
                         " mousemove --window " + id + " 20 20 2>&1");
    // Failing to get the focus is only reported, and the id is still returned. A status of 124
    // here means that timeout ended the command.
    if (r.status != 0)
      std::cerr << "find_window: the window " << id << " did not take the focus (" << r.status << ": " << r.output
                << "). The desktop:\n"
                << describe_desktop(title) << std::flush;
  }
  return id;
}

std::string describe_desktop(const std::string& title) {
  std::ostringstream out;
  // Read from the environment, not from current_display, so the report shows it if the two have
  // come to differ.
  const char* display = std::getenv("DISPLAY");
  out << "  DISPLAY=" << (display != nullptr ? display : "(unset)");
  if (current_display != nullptr) {
    const pid_t pid = current_display->pid();
    int raw = 0;
    // waitpid returns 0 while the child runs. The test of pid comes first because -1, left by
    // kill_server, would make waitpid ask about any child.
    const bool alive = pid > 0 && waitpid(pid, &raw, WNOHANG) == 0;
    out << ", from the Xvfb (pid " << pid << ") started here for " << current_display->name() << ", which "
        << (alive ? "runs" : "has ended");
  }
  out << "\n";
  const auto mark = shell(std::string("xprop -root ") + kMark + " 2>&1");
  out << "  the display's mark: " << mark.output << " (this is " << mark_value() << ")\n";
  if (!title.empty()) {
    // Every window of that title, mapped or not, with its state.
    const auto all = shell("xdotool search --name " + quoted(title) + " 2>/dev/null");
    if (all.output.empty()) {
      out << "  no window at all is named " << quoted(title) << "\n";
    } else {
      std::istringstream ids(all.output);
      for (std::string id; std::getline(ids, id);) {
        const auto info = shell("xwininfo -id " + id + " 2>&1 | grep -E 'xwininfo:|Map State|Absolute|Width|Height'");
        out << "  the window " << id << ":\n" << info.output << "\n";
      }
    }
  }
  if (current_window_manager != nullptr) {
    out << "  " << current_window_manager->describe() << "\n";
  } else {
    out << "  no window manager was started\n";
  }
  const auto check = shell("xprop -root _NET_SUPPORTING_WM_CHECK _NET_ACTIVE_WINDOW 2>&1");
  out << "  " << check.output << "\n";
  const auto tree = shell("xwininfo -root -tree 2>&1");
  out << "  xwininfo -root -tree (" << tree.status << "):\n" << first_lines(tree.output, 200);
  return out.str();
}

bool WindowManager::start(const std::string& folder, std::string& why, double seconds) {
  if (!have_tool("openbox") || !have_tool("xprop")) {
    why = "openbox or xprop is not installed";
    return false;
  }
  errors_path_ = folder + "/wm-errors.txt";
  output_path_ = folder + "/wm.txt";
  // Process needs a full path, since it does not search PATH.
  const std::string openbox = shell("command -v openbox").output;
  // Its own configuration folders: nothing of the user's or of another test's.
  process_ = std::make_unique<Process>(
      std::vector<std::string>{openbox},
      std::vector<std::string>{"XDG_CONFIG_HOME=" + folder + "/wm-config", "XDG_CACHE_HOME=" + folder + "/wm-cache"},
      output_path_, errors_path_);
  // Set before the waits below, so that a failure's describe_desktop includes openbox's state and
  // errors.
  current_window_manager = this;
  // Up once the root names its check window and that window names it back
  // (the window manager's own, not a stale property).
  const bool up = wait_until(
      [&] {
        // A dead openbox makes the condition false but does not cut the wait short; the failure is
        // reported at the deadline.
        if (!running()) return false;
        const std::string root = shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").output;
        const auto hash = root.find('#');
        if (hash == std::string::npos) return false;
        // xprop prints the window as "# 0x200003"; hash + 2 skips the sign and the blank. Without
        // the property there is no '#' at all.
        const std::string id = root.substr(hash + 2);
        return shell("xprop -id " + id + " _NET_WM_NAME 2>/dev/null").output.find("Openbox") != std::string::npos;
      },
      seconds, 0.1);
  if (!up) {
    why = "openbox did not take the screen within " + std::to_string(seconds) + " s:\n" + describe_desktop();
    return false;
  }
  // Owning the screen is not yet managing windows: openbox says so early in
  // its start, and a window mapped before it is done is never mapped at all
  // (the program that asked waits for ever). It is ready once it has put a
  // window of ours in a frame.
  const char* binary_dir = std::getenv("CGA_BINARY_DIR");
  const std::string helper = std::string(binary_dir != nullptr ? binary_dir : ".") + "/tests/x11_helper";
  if (access(helper.c_str(), X_OK) != 0) {
    why = "no " + helper + " to tell when openbox manages windows";
    return false;
  }
  // The helper is handed the full time again, whatever the wait above has used.
  const auto managed = shell(helper + " managed " + std::to_string(seconds) + " 2>&1");
  if (managed.status != 0) {
    why = "openbox took the screen but managed no window: " + managed.output + "\n" + describe_desktop();
    return false;
  }
  return true;
}

WindowManager::~WindowManager() {
  // Runs before the members are destroyed; process_ then kills openbox if it still runs.
  if (current_window_manager == this) current_window_manager = nullptr;
}

bool WindowManager::running() { return process_ != nullptr && process_->running(); }

std::string WindowManager::describe() {
  if (process_ == nullptr) return "the window manager was not started";
  std::string out = "openbox (pid " + std::to_string(process_->pid()) + ") ";
  // A wait of 0 asks for the status without blocking.
  const auto status = process_->wait(0);
  out += status ? "has ended with status " + std::to_string(*status) : std::string("runs");
  const std::string errors = file_text(errors_path_);
  out += errors.empty() ? "; it wrote no errors" : "; its errors:\n" + first_lines(errors, 40);
  const std::string output = file_text(output_path_);
  if (!output.empty()) out += "\n  its output:\n" + first_lines(output, 40);
  return out;
}

bool wait_until(const std::function<bool()>& condition, double seconds, double interval) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once, and once more after the
    // last sleep. The whole can therefore overrun by one interval and one test.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(interval));
  }
}

// A file that is missing or cut short gives nullopt, so callers can poll with this until a picture
// is completely written.
std::optional<Image> read_png(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Set between the two read calls: libpng then converts whatever the file holds to three bytes a
  // pixel, and PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  return out;
}

namespace {

// Channel 0 is blue, 1 green, 2 red: of 0x123456 they are 0x56, 0x34 and 0x12.
int channel(uint32_t c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }

// Colour rounding by the renderer's filter.
constexpr int kTolerance = 2;

bool close_to(uint32_t a, uint32_t b) {
  // Every channel must agree by itself: 0x808080 is close to 0x828282 but not to 0x838080.
  for (int k = 0; k < 3; ++k)
    if (std::abs(channel(a, k) - channel(b, k)) > kTolerance) return false;
  return true;
}

// Whether each channel of `c` lies between those of the colours given.
bool within(uint32_t c, const std::vector<uint32_t>& colours) {
  for (int k = 0; k < 3; ++k) {
    // Starting from an inverted range means that an empty list of colours accepts nothing.
    int lo = 255, hi = 0;
    for (uint32_t x : colours) {
      lo = std::min(lo, channel(x, k));
      hi = std::max(hi, channel(x, k));
    }
    if (channel(c, k) < lo - kTolerance || channel(c, k) > hi + kTolerance) return false;
  }
  return true;
}

// The frame pixels that window pixel `o` (relative to the picture's start)
// covers in one direction: first and last, exactly, in whole numbers.
std::pair<int, int> covered(int o, int picture, int frame) {
  // Positions are scaled by `picture` to stay whole. For a frame of 240 rows shown 576 high,
  // window row 2 spans 480 to 720, and the boundary between frame rows 0 and 1 is at 576.
  const long long start = static_cast<long long>(o) * frame;
  const long long end = static_cast<long long>(o + 1) * frame;
  const int first = static_cast<int>(start / picture);
  // Rounds up and steps back one, so an end exactly on a boundary does not count the next pixel.
  // Row 2 above gives (720 + 575) / 576 - 1 = 1, a seam over rows 0 and 1; row 1 ends at 480 and
  // gives 0.
  const int last = static_cast<int>((end + picture - 1) / picture) - 1;
  return {std::min(first, frame - 1), std::min(last, frame - 1)};
}

std::string hex(uint32_t c) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", c & 0xFFFFFFu);
  return s;
}

}  // namespace

std::string Comparison::describe() const {
  std::ostringstream out;
  out << wrong_bars << " wrong around the picture, " << wrong_inside << " wrong inside frame pixels, " << wrong_seams
      << " wrong on seams, " << blended << " blended seam pixels";
  if (!first_fault.empty()) out << "; first: " << first_fault;
  return out.str();
}

Comparison compare_window(const Image& window, const Image& frame) {
  using window::fit_picture;
  // The expected place of the picture comes from the layout code itself, so this checks the
  // drawing against that layout, not the layout.
  const auto layout = fit_picture({window.width, window.height});
  Comparison result;
  auto fault = [&](int& count, int x, int y, const std::string& what) {
    // The increment stands first so that every fault is counted; only the first one of any kind,
    // in row order, is described.
    if (count++ == 0 && result.first_fault.empty())
      result.first_fault = what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  };
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const uint32_t shown = window.at(x, y);
      const bool inside = x >= layout.x && x < layout.x + layout.width && y >= layout.y && y < layout.y + layout.height;
      if (!inside) {
        // Bars must be exactly black; the colour tolerance does not apply here.
        if (shown != 0) fault(result.wrong_bars, x, y, "bar pixel " + hex(shown));
        continue;
      }
      const auto [x0, x1] = covered(x - layout.x, layout.width, frame.width);
      const auto [y0, y1] = covered(y - layout.y, layout.height, frame.height);
      if (x0 == x1 && y0 == y1) {
        if (!close_to(shown, frame.at(x0, y0)))
          fault(result.wrong_inside, x, y, hex(shown) + " for frame pixel (" + std::to_string(x0) + ", " +
                                              std::to_string(y0) + ") " + hex(frame.at(x0, y0)));
        continue;
      }
      // Where a seam runs in both directions, the pixel touches four frame pixels or more, and all
      // of them bound the blend.
      std::vector<uint32_t> sides;
      for (int fy = y0; fy <= y1; ++fy)
        for (int fx = x0; fx <= x1; ++fx) sides.push_back(frame.at(fx, fy));
      if (!within(shown, sides)) {
        fault(result.wrong_seams, x, y, "seam pixel " + hex(shown));
      } else if (std::none_of(sides.begin(), sides.end(), [&](uint32_t c) { return close_to(shown, c); })) {
        // Counted only when the colour is unlike every side, so a seam between equal colours adds
        // nothing. This is no fault: same() ignores it, and it shows that blending took place.
        ++result.blended;
      }
    }
  }
  return result;
}

}  // namespace cga::test::desktop
