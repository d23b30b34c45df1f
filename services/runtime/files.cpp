// SPDX-License-Identifier: GPL-2.0-or-later
// `save_memory` and `load_memory`: bytes of screen memory to and from a file
// in the current folder, under a DOS file name matched in any case.
//
// The file: a 16-byte header, then the bytes.
//   0-5   "CGAMEM"   identifies the file
//   6     0x1A       DOS's end-of-text mark, so TYPE stops before the bytes
//   7     1          format version
//   8-9   segment    as saved, little-endian
//   10-11 offset     where the bytes came from in the segment
//   12-13 length     how many bytes follow
//   14-15 0          reserved
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "output/printable.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

namespace cga {

namespace {

constexpr int kScreenSegment = 0xB800;
constexpr size_t kHeaderSize = 16;
constexpr std::array<uint8_t, 8> kMagic = {'C', 'G', 'A', 'M', 'E', 'M', 0x1A, 1};

// A name from the program, quoted in a report safely for the terminal.
std::string quoted(const std::string& name) { return "\"" + printable(name) + "\""; }

// DOS names: up to 8 characters, optionally a dot and up to 3 more, from the
// characters DOS accepts; no folders, no drives, no devices.
void check_name(const char* service, const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos)
    throw ServiceError(service, quoted(name) + " names a folder; only files in the current folder can be used");
  if (name.find(':') != std::string::npos)
    throw ServiceError(service, quoted(name) + " names a drive; only files in the current folder can be used");
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  static const std::string extra = "!#$%&'()-@^_`{}~";
  auto valid = [](const std::string& part) {
    for (const char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && extra.find(c) == std::string::npos) return false;
    return true;
  };
  if (base.empty() || base.size() > 8 || ext.size() > 3 || !valid(base) || !valid(ext))
    throw ServiceError(service, quoted(name) + " is not a DOS file name (up to 8 letters, a dot and 3 more)");
  std::string upper;
  for (const char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
    if (upper == device) throw ServiceError(service, quoted(name) + " is a DOS device, not a file");
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The entry of the current folder that the DOS name means, the same for
// save and load so that a load reads what the last save wrote. On a
// case-sensitive disk several spellings can exist: the one written most
// recently wins, then the exact spelling, then the first in byte order.
// A save leaves its file the newest (see save_memory). Empty when none.
std::string find_entry(const char* service, const std::string& name) {
  DIR* folder = opendir(".");
  if (folder == nullptr) throw ServiceError(service, std::string("cannot read the current folder: ") + std::strerror(errno));
  std::string found;
  timespec found_time{};
  while (const dirent* entry = readdir(folder)) {
    const std::string candidate = entry->d_name;
    if (!same_name(candidate, name)) continue;
    struct stat info {};
    const timespec time = ::stat(candidate.c_str(), &info) == 0 ? info.st_mtim : timespec{};
    const auto order = [](const timespec& a, const timespec& b) {
      return a.tv_sec != b.tv_sec ? (a.tv_sec < b.tv_sec ? -1 : 1) : (a.tv_nsec < b.tv_nsec ? -1 : a.tv_nsec > b.tv_nsec);
    };
    const int newer = found.empty() ? 1 : order(time, found_time);
    const bool better = newer > 0 || (newer == 0 && (candidate == name || (found != name && candidate < found)));
    if (better) {
      found = candidate;
      found_time = time;
    }
  }
  closedir(folder);
  return found;
}

// The latest modification time among the other spellings of `target`.
timespec newest_other(const std::string& target) {
  timespec newest{};
  DIR* folder = opendir(".");
  if (folder == nullptr) return newest;
  while (const dirent* entry = readdir(folder)) {
    const std::string candidate = entry->d_name;
    struct stat info {};
    if (candidate == target || !same_name(candidate, target) || ::stat(candidate.c_str(), &info) != 0) continue;
    if (info.st_mtim.tv_sec > newest.tv_sec ||
        (info.st_mtim.tv_sec == newest.tv_sec && info.st_mtim.tv_nsec > newest.tv_nsec))
      newest = info.st_mtim;
  }
  closedir(folder);
  return newest;
}

// DOS files are files: a FIFO, a device or a socket under the name is
// refused before it is opened for writing, which could wait for good.
bool is_special(const std::string& entry) {
  struct stat info {};
  return ::stat(entry.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

void put16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int get16(const std::vector<uint8_t>& in, size_t at) { return in[at] | (in[at + 1] << 8); }

void need_screen_segment(const char* service, const Runtime& rt) {
  if (rt.segment() == -1) throw ServiceError(service, "no segment set; set_segment comes first");
  if (rt.segment() != kScreenSegment)
    throw ServiceError(service, "only the screen memory (segment B800) can be used");
}

void check_range(const char* service, int offset, int length) {
  if (offset + length > kVideoMemorySize)
    throw ServiceError(service, std::to_string(length) + " bytes from offset " + std::to_string(offset) +
                                    " go beyond the 16384 bytes of screen memory");
}

}  // namespace

void save_memory(const std::string& name, float offset, float length) {
  Runtime& rt = Runtime::enter();
  check_name("save_memory", name);
  const int from = whole_argument("save_memory", "offset", offset, 0, 65535);
  const int count = whole_argument("save_memory", "length", length, 0, 65535);
  need_screen_segment("save_memory", rt);
  check_range("save_memory", from, count);

  std::vector<uint8_t> bytes(kHeaderSize + static_cast<size_t>(count), 0);
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  put16(bytes, 8, rt.segment());
  put16(bytes, 10, from);
  put16(bytes, 12, count);
  const auto& memory = rt.machine().video().memory;
  std::copy_n(memory.begin() + from, count, bytes.begin() + kHeaderSize);

  // An existing file in another case is the same DOS file: replace it under
  // its own spelling. A new one gets DOS's capitals.
  std::string target = find_entry("save_memory", name);
  if (target.empty())
    for (const char c : name) target += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (is_special(target)) throw ServiceError("save_memory", quoted(name) + " is not a file");
  // The safe writer: a temporary beside the file, renamed over it only once
  // complete, so a failure or a kill leaves the earlier file as it was.
  try {
    OutputFile out(target);
    out.write(bytes.data(), bytes.size());
    // The saved file must be strictly the newest spelling for the next load
    // to find it, even beside a file dated in the future or stamped in the
    // same tick of the file system's coarse clock: its time is set to now
    // from the fine clock, or just after the newest other one.
    timespec times[2] = {{0, UTIME_NOW}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    timespec other = newest_other(target);
    if (++other.tv_nsec == 1000000000) other = {other.tv_sec + 1, 0};
    if (other.tv_sec > times[1].tv_sec || (other.tv_sec == times[1].tv_sec && other.tv_nsec > times[1].tv_nsec))
      times[1] = other;
    if (::futimens(out.fd(), times) != 0)
      throw ServiceError("save_memory", "cannot write " + quoted(name) + ": " + std::strerror(errno));
    out.commit();
  } catch (const OutputError& e) {
    throw ServiceError("save_memory", (e.creating() ? "cannot create " : "cannot write ") + quoted(name) + ": " + e.reason());
  }
}

void load_memory(const std::string& name, Arg offset) {
  Runtime& rt = Runtime::enter();
  check_name("load_memory", name);
  // -1: back where the bytes were saved from.
  const int at = offset ? whole_argument("load_memory", "offset", *offset, 0, 65535) : -1;
  need_screen_segment("load_memory", rt);
  const std::string entry = find_entry("load_memory", name);
  if (entry.empty()) throw ServiceError("load_memory", "no file " + quoted(name) + " in the current folder");

  // Without waiting: a FIFO would block the open until a writer came.
  const int fd = ::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw ServiceError("load_memory", "cannot open " + quoted(name) + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw ServiceError("load_memory", quoted(name) + " is not a file");
  }
  // Never more than the largest file there can be, plus one byte to tell
  // an oversized file from a full one.
  std::vector<uint8_t> bytes(kHeaderSize + kVideoMemorySize + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw ServiceError("load_memory", "cannot read " + quoted(name) + ": " + std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);

  if (got < kHeaderSize || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    throw ServiceError("load_memory", quoted(name) + " is not a file of saved memory");
  const int from = get16(bytes, 10);
  const int count = get16(bytes, 12);
  if (from + count > kVideoMemorySize)
    throw ServiceError("load_memory", quoted(name) + " holds more than the 16384 bytes of screen memory");
  if (got < kHeaderSize + count)
    throw ServiceError("load_memory", quoted(name) + " is cut short: " + std::to_string(got - kHeaderSize) + " of " +
                                          std::to_string(count) + " bytes");
  if (got > kHeaderSize + count)
    throw ServiceError("load_memory", quoted(name) + " is longer than its header says");
  const int place = at == -1 ? from : at;
  check_range("load_memory", place, count);
  auto& memory = rt.machine().video().memory;
  std::copy_n(bytes.begin() + kHeaderSize, count, memory.begin() + place);
}

}  // namespace cga
