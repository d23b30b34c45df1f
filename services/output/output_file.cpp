#include "output/output_file.h"
#include "output/printable.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace cga {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's own files (/proc/self/fd/1 behind /dev/stdout, /dev/fd/N)
// are links to open descriptions, not to names that could be replaced.
bool in_proc(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(folder_of(path).c_str(), real) == nullptr) return false;
  return std::strncmp(real, "/proc/", 6) == 0 || std::strcmp(real, "/proc") == 0;
}

// What becomes of a path: where the file finally is, and whether it is
// written in place. Follows a chain of symlinks (a dangling one names the
// file to be created).
struct Destination {
  std::string target;
  bool in_place = false;
  bool exists = false;
  struct stat old {};
};

Destination destination_of(const std::string& path) {
  Destination d;
  d.target = path;
  for (int hops = 0;; ++hops) {
    if (hops > 40) throw OutputError(path, std::strerror(ELOOP));
    if (in_proc(d.target)) {
      d.in_place = true;
      return d;
    }
    struct stat info {};
    if (::lstat(d.target.c_str(), &info) != 0) {
      if (errno == ENOENT) return d;  // a new name
      throw OutputError(path, std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
      char link[PATH_MAX];
      const ssize_t n = ::readlink(d.target.c_str(), link, sizeof link - 1);
      if (n < 0) throw OutputError(path, std::strerror(errno));
      const std::string next(link, static_cast<size_t>(n));
      d.target = next.front() == '/' ? next : folder_of(d.target) + "/" + next;
      continue;
    }
    d.exists = true;
    d.old = info;
    d.in_place = !S_ISREG(info.st_mode);
    return d;
  }
}

// Twelve characters from 62, enough that nobody guesses the name.
std::string random_suffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[12];
  size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("no random numbers: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  std::string out;
  for (unsigned char c : raw) out += kAlphabet[c % (sizeof kAlphabet - 1)];
  return out;
}

}  // namespace

OutputError::OutputError(const std::string& path, const std::string& reason, bool creating)
    : std::runtime_error("cannot write " + printable(path) + ": " + reason), reason_(reason), creating_(creating) {}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) throw OutputError("\"\"", "no file name");
  const Destination d = destination_of(path_);
  target_ = d.target;
  if (d.in_place) {
    // A device or a FIFO is written as it is; a regular file reached through
    // /proc is the caller's own output, added to rather than cut.
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    if (d.exists && S_ISREG(d.old.st_mode)) flags |= O_APPEND;
    do fd_ = ::open(target_.c_str(), flags);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw OutputError(path_, std::strerror(errno));
    return;
  }
  const std::string folder = folder_of(target_);
  // The name, cut so that the temporary's stays within a file name's 255 bytes.
  const std::string stem = folder + "/." + name_of(target_).substr(0, 200) + ".";
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = stem + random_suffix() + ".part";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      const int error = errno;
      temporary_.clear();
      throw OutputError(path_, std::strerror(error), true);
    }
  }
  if (d.exists) {
    // The replacement is the same file to its owner: same mode, and the same
    // owner where this process may give it (as root).
    // Where that is not allowed the file becomes this user's, as any
    // rewrite by this user would.
    if (d.old.st_uid != ::geteuid() || d.old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, d.old.st_uid, d.old.st_gid);
    }
    // Permissions only: set-user-ID and the like never pass to data.
    if (::fchmod(fd_, d.old.st_mode & 0777) != 0) fail(errno);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {
  other.temporary_.clear();
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  const int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  errno = saved;
}

void OutputFile::fail(int error) {
  discard();
  committed_ = true;  // nothing left to undo
  throw OutputError(path_, std::strerror(error));
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) throw OutputError(path_, "the file is already closed");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(ENOSPC);
    done += static_cast<size_t>(n);
  }
}

void OutputFile::commit() {
  if (fd_ < 0) throw OutputError(path_, "the file is already closed");
  if (in_place()) {
    const int fd = std::exchange(fd_, -1);
    committed_ = true;
    if (::close(fd) != 0 && errno != EINTR) throw OutputError(path_, std::strerror(errno));
    return;
  }
  // The data reaches the disk before the name does: a full disk or a failing
  // one shows here, and a crash after the rename never leaves an empty file.
  if (::fsync(fd_) != 0) fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
  temporary_.clear();
}

void write_file(const std::string& path, const std::string& bytes) {
  OutputFile out(path);
  out.write(bytes);
  out.commit();
}

}  // namespace cga
