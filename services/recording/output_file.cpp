/*
 * Chooses between writing in place and writing to a temporary; whether temporary_ is empty then
 * tells commit() and the destructor which was chosen.
 */
#include "recording/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cga::recording {

namespace {

std::runtime_error failure(const std::string& path, int error) {
  return std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  struct stat info {};
  // A name that does not exist fails stat and gets a temporary, as a regular file does; the latter
  // keeps its contents until commit().
  if (stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw failure(path_, errno);
  } else {
    // mkstemp creates the file exclusively, in the final name's folder so
    // that the rename stays on one file system.
    std::string pattern = path_ + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw failure(path_, errno);
    temporary_ = pattern;
    fchmod(fd_, 0644);
  }
  seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::commit() {
  const int fd = fd_;
  // Cleared before the close, so that the destructor cannot close the same number again if this
  // throws.
  fd_ = -1;
  if (close(fd) != 0) throw failure(path_, errno);
  if (temporary_.empty()) return;
  if (rename(temporary_.c_str(), path_.c_str()) != 0) throw failure(path_, errno);
  // Reached only after the rename: a failure above leaves the name set, and the destructor unlinks
  // the temporary.
  temporary_.clear();
}

}  // namespace cga::recording
