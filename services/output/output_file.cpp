// SPDX-License-Identifier: GPL-2.0-or-later
#include "output/output_file.h"
#include "output/printable.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace cga {

namespace {

int (*g_stop_asked)() = nullptr;
long (*g_stops_so_far)() = nullptr;
long g_stops_answered = 0;  // stop signals the run has already ended on
void (*g_random_source)(unsigned char*, size_t) = nullptr;  // tests only; else getrandom

int stop_asked() { return g_stop_asked == nullptr ? 0 : g_stop_asked(); }
long stops_so_far() { return g_stops_so_far == nullptr ? 0 : g_stops_so_far(); }

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A descriptor number: digits only, as the kernel names them.
int descriptor_number(const std::string& digits) {
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

// The descriptor that PATH names in so many words (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    const size_t length = std::strlen(folder);
    if (path.compare(0, length, folder) == 0) return descriptor_number(path.substr(length));
  }
  return -1;
}

// Standard output or standard error when PATH leads to its file, by the
// kernel's account: it follows every link on the way (its own guards
// applying), without opening the file (stat: a FIFO does not wait, a
// socket is found too; one call where an O_PATH descriptor took three),
// and the file it finds is compared with the one the descriptor has open.
// Links are never read here.
int standard_descriptor_at(const std::string& path) {
  struct stat found {};
  if (::stat(path.c_str(), &found) != 0) return -1;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat held {};
    if (::fstat(fd, &held) == 0 && held.st_dev == found.st_dev && held.st_ino == found.st_ino) return fd;
  }
  return -1;
}

// The kernel's rule for links in sticky folders that anyone may write
// (fs.protected_symlinks), for the one case where the kernel cannot apply
// it for us: a dangling link, whose target is made by name. A link there is
// followed only when this user owns it or the folder's owner does.
bool may_follow(const std::string& link, const struct stat& info) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) return false;
  const bool shared_sticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared_sticky || info.st_uid == ::geteuid() || info.st_uid == folder.st_uid;
}

// Where a dangling link leads: the name to create.
std::string dangling_target(const std::string& path) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    if (hops > 40) throw OutputError(path, std::strerror(ELOOP));
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) return at;
      throw OutputError(path, std::strerror(errno));
    }
    if (!S_ISLNK(info.st_mode)) return at;  // made meanwhile: replaced as any file
    if (!may_follow(at, info)) throw OutputError(path, std::strerror(EACCES));
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    if (n <= 0) throw OutputError(path, std::strerror(n < 0 ? errno : ENOENT));
    const std::string next(link, static_cast<size_t>(n));
    at = next.front() == '/' ? next : folder_of(at) + "/" + next;
  }
}

// Where the file the kernel opened is, by the kernel's own account.
std::string opened_path(int fd, const std::string& path) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') throw OutputError(path, "cannot tell where the link leads");
  return std::string(target, static_cast<size_t>(n));
}

void blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Opens a FIFO for writing once it has a reader, as a shell's redirection
// does; but a stop signal ends the wait. The reader is looked for every
// 10 ms rather than waited for in open(): a signal that comes just before
// a blocking open would be missed, and one that another thread takes would
// never interrupt it.
int open_fifo(const std::string& path) {
  for (;;) {
    if (const int signal_number = stop_asked(); signal_number != 0)
      throw OutputError(path, "stopped by " + signal_name(signal_number) + " while waiting for a reader");
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      blocking(fd);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) throw OutputError(path, std::strerror(errno));
    const timespec nap{0, 10'000'000};
    ::nanosleep(&nap, nullptr);  // a signal cuts it short
  }
}

// Twelve characters from 62, enough that nobody guesses the name.
std::string random_suffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[12];
  size_t got = 0;
  if (g_random_source != nullptr) {
    g_random_source(raw, sizeof raw);
    got = sizeof raw;
  }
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

// Removes the temporaries that killed writers left in `folder`
// (".NAME.PID.XXXXXXXXXXXX.part", whatever the name): this user's, of a
// process that no longer runs, and not locked (a writer holds a lock on its
// temporary for as long as it lives, which also covers a process id seen
// from another PID namespace).
void remove_stale_temporaries(const std::string& folder, pid_t self) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // .NAME.PID.XXXXXXXXXXXX.part: the twelve characters and ".part" last.
    if (name.size() < 1 + 1 + 1 + 1 + 1 + 12 + 5 || name[0] != '.' || name.compare(name.size() - 5, 5, ".part") != 0)
      continue;
    const size_t random_at = name.size() - 5 - 12;
    if (name[random_at - 1] != '.') continue;
    const std::string random = name.substr(random_at, 12);
    if (random.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
      continue;
    const size_t pid_at = name.rfind('.', random_at - 2);
    if (pid_at == std::string::npos || pid_at == 0) continue;
    const int pid = descriptor_number(name.substr(pid_at + 1, random_at - 2 - pid_at));
    if (pid <= 0 || pid == self) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

void set_output_stop_check(int (*stop_asked)(), long (*stops)()) {
  g_stop_asked = stop_asked;
  g_stops_so_far = stops;
}

void set_output_stops_answered(long count) { g_stops_answered = count; }

void set_output_random_source(void (*fill)(unsigned char* bytes, size_t count)) { g_random_source = fill; }

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal_number);
  }
}

int descriptor_at(const std::string& path) {
  if (const int fd = descriptor_named(path); fd >= 0) return fd;
  return standard_descriptor_at(path);
}

OutputError::OutputError(const std::string& path, const std::string& reason, bool creating)
    : std::runtime_error("cannot write " + printable(path) + ": " + reason), reason_(reason), creating_(creating) {}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_.empty()) throw OutputError("\"\"", "no file name");
  target_ = path_;
  // One of our own descriptors: written itself, at its own offset, so that
  // a file behind `>>` is added to and one behind `>` goes on where the
  // shell (or an earlier writer) left it; a socket or a pipe as it is.
  if (const int fd = descriptor_at(path_); fd >= 0) {
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) throw OutputError(path_, std::strerror(errno));
    struct stat info {};
    pipe_ = ::fstat(fd_, &info) == 0 && S_ISFIFO(info.st_mode);
    return;
  }
  // The kernel follows any link, with its guards, and says whether this
  // user may write the file; nothing is cut or created yet.
  struct stat old {};
  bool exists = false;
  int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENXIO) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) fd = open_fifo(path_);
    else throw OutputError(path_, std::strerror(ENXIO));  // a socket, a device with nothing behind it
  }
  if (fd >= 0) {
    if (::fstat(fd, &old) != 0) {
      const int error = errno;
      ::close(fd);
      throw OutputError(path_, std::strerror(error));
    }
    if (!S_ISREG(old.st_mode)) {
      // A device, a FIFO, a terminal: written in place.
      blocking(fd);
      fd_ = fd;
      pipe_ = S_ISFIFO(old.st_mode);
      return;
    }
    exists = true;
    struct stat named {};
    const bool link = ::lstat(path_.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    try {
      if (link) target_ = opened_path(fd, path_);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  } else if (errno == ENOENT) {
    target_ = dangling_target(path_);  // the path itself when it is a new name
  } else {
    throw OutputError(path_, std::strerror(errno));
  }
  const std::string folder = folder_of(target_);
  // The name, cut so that the temporary's stays within a file name's 255 bytes.
  const std::string prefix = "." + name_of(target_).substr(0, 200) + ".";
  const pid_t self = ::getpid();
  remove_stale_temporaries(folder, self);
  const std::string stem = folder + "/" + prefix + std::to_string(self) + ".";
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = stem + random_suffix() + ".part";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      const int error = errno;
      temporary_.clear();
      throw OutputError(path_, std::strerror(error), true);
    }
  }
  // Held for as long as this writer lives: the mark that the temporary is
  // not stale.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  if (exists) {
    // The replacement is the same file to its owner: same mode, and the same
    // owner where this process may give it (as root).
    // Where that is not allowed the file becomes this user's, as any
    // rewrite by this user would.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    }
    // Permissions only: set-user-ID and the like never pass to data.
    if (::fchmod(fd_, old.st_mode & 0777) != 0) fail(errno);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      pipe_(other.pipe_),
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
  if (pipe_) {
    write_to_pipe(bytes);
    return;
  }
  size_t done = 0;
  const long stops_before = stops_so_far();
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    // A stop signal that comes meanwhile cuts a write held up by a socket
    // or a terminal short.
    if ((n < 0 ? errno == EINTR : static_cast<size_t>(n) < bytes.size() - done) && in_place() &&
        stops_so_far() != stops_before)
      let_go();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(ENOSPC);
    done += static_cast<size_t>(n);
  }
}

// A reader that has stopped reading holds a FIFO's (or a pipe's) writer; a
// stop signal beyond those the run has ended on lets go of it, whenever it
// came. The pipe is waited for in poll(), looking at the signals every
// 100 ms, and then written at most PIPE_BUF bytes at a time, which a pipe
// with room takes without blocking: a signal that came just before a
// blocking write would never cut it short.
void OutputFile::write_to_pipe(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd ready{fd_, POLLOUT, 0};
    const int n = ::poll(&ready, 1, 100);
    if (n < 0 && errno != EINTR) fail(errno);
    if (n <= 0) {
      if (stops_so_far() > g_stops_answered) let_go();
      continue;
    }
    // POLLERR: the reader has gone; the write says so (EPIPE).
    const ssize_t written = ::write(fd_, bytes.data() + done, std::min<size_t>(bytes.size() - done, PIPE_BUF));
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written < 0) fail(errno);
    done += static_cast<size_t>(written);
  }
}

void OutputFile::let_go() {
  const std::string why = "stopped by " + signal_name(stop_asked()) + " while its reader was not reading";
  discard();
  committed_ = true;
  throw OutputError(path_, why);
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
