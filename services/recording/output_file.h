// A recording's file while it is being made: written under a temporary name
// beside the final one and renamed into place only when it is complete, so
// that a run that is killed or a disk that fills never leaves part of a
// recording under the name asked for. A device or a FIFO is written in place.
#pragma once

#include <string>

namespace cga::recording {

class OutputFile {
 public:
  // Creates the temporary (exclusively, never through a link); throws
  // std::runtime_error with a one-line message.
  explicit OutputFile(std::string path);
  ~OutputFile();  // without commit(): the temporary is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // For libraries that write through a descriptor of their own.
  int fd() const { return fd_; }
  // Whether the descriptor can seek (a regular file; not a FIFO or a tty).
  bool seekable() const { return seekable_; }
  const std::string& path() const { return path_; }
  // Flushes, closes and renames into place; throws with a one-line message.
  void commit();

 private:
  std::string path_;
  std::string temporary_;  // empty when written in place
  int fd_ = -1;
  bool seekable_ = false;
};

}  // namespace cga::recording
