// The one way this system writes an output file (dumps, snapshots,
// screenshots, recordings, logs, saved screen memory), so that a failure or
// a kill never leaves half a file and no path is clobbered by surprise:
//
// - a regular file or a new name: written to a temporary in the same folder,
//   then renamed over the name, so readers see the old file or the whole new
//   one; the new file keeps the old one's mode (and, where allowed, owner);
// - a symlink: followed, and its target replaced that way in its own folder;
// - anything else that exists (a device, a FIFO, a terminal, /dev/stdout):
//   written in place, never replaced.
//
// Temporaries are created exclusively (O_EXCL|O_NOFOLLOW) under a random
// name, so another user's symlink cannot redirect them, a temporary left by
// a killed run never blocks a save, and two saves at once both succeed (the
// last rename wins). Every failure removes the temporary.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cga {

// A file that could not be written: what() is "cannot write PATH: REASON",
// one line; reason() is REASON alone, and creating() tells a new file that
// could not be made (no such folder, no permission) from a failure later,
// for callers that word their reports their own way.
class OutputError : public std::runtime_error {
 public:
  OutputError(const std::string& path, const std::string& reason, bool creating = false);
  const std::string& reason() const { return reason_; }
  bool creating() const { return creating_; }

 private:
  std::string reason_;
  bool creating_;
};

// The streaming form: open, write (or hand fd() to a library), commit.
// Destroyed without commit(), the temporary is removed and the old file,
// if any, is untouched. Every failure throws OutputError.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;

  void write(std::string_view bytes);
  void write(const void* data, size_t size) { write(std::string_view(static_cast<const char*>(data), size)); }
  // For libraries that write to a descriptor themselves; it stays owned
  // here. After writing through it, commit() still has to be called. A
  // library that closes the descriptor it is given must get a dup() of it.
  int fd() const { return fd_; }
  // Makes the file complete and in place. Throws if it cannot; then the
  // temporary is gone and the old file stays.
  void commit();
  const std::string& path() const { return path_; }
  // True when the path is a device, FIFO or the like written directly.
  bool in_place() const { return temporary_.empty(); }

 private:
  [[noreturn]] void fail(int error);
  void discard() noexcept;

  std::string path_;       // as the caller named it, for messages
  std::string target_;     // where the file ends up (symlinks followed)
  std::string temporary_;  // empty when written in place
  int fd_ = -1;
  bool committed_ = false;
};

// The whole-file form.
void write_file(const std::string& path, const std::string& bytes);

}  // namespace cga
