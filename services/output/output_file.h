// SPDX-License-Identifier: GPL-2.0-or-later
// The one way this system writes an output file (dumps, snapshots,
// screenshots, recordings, logs, saved screen memory), so that a failure or
// a kill never leaves half a file and no path is clobbered by surprise:
//
// - a regular file or a new name: written to a temporary in the same folder,
//   then renamed over the name, so readers see the old file or the whole new
//   one; the new file keeps the old one's mode (and, where allowed, owner);
// - a symlink: followed by the kernel (so that its guards against links
//   planted in shared sticky folders apply), and its target replaced that
//   way in its own folder;
// - a file this user may not write (mode 444, another user's): refused,
//   "Permission denied", as the shell refuses it;
// - a name for one of this process's descriptors (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N), or any path where the kernel finds the
//   file that standard output or standard error has open (a link to
//   /dev/stdout, the name of the file behind `>>`): written to that
//   descriptor itself, at its own offset, as a shell's `>` or `>>` left it
//   (a socket, a pipe, a file);
// - anything else that exists (a device, a FIFO, a terminal): written in
//   place, never replaced; a FIFO waits for its reader, as a shell's
//   redirection does, until a stop signal (set_output_stop_check).
//
// Temporaries are created exclusively (O_EXCL|O_NOFOLLOW) under a name with
// the writer's process id and random characters (.NAME.PID.XXXXXXXXXXXX.part),
// so another user's symlink cannot redirect them, a temporary left by a
// killed run never blocks a save, and two saves at once both succeed (the
// last rename wins). Every failure removes the temporary; one left by a
// killed writer is removed by the next save in its folder.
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
  // Where the file ends up, links followed (the path itself when in place).
  const std::string& target() const { return target_; }

 private:
  [[noreturn]] void fail(int error);
  [[noreturn]] void let_go();
  void write_to_pipe(std::string_view bytes);
  void discard() noexcept;

  std::string path_;       // as the caller named it, for messages
  std::string target_;     // where the file ends up (symlinks followed)
  std::string temporary_;  // empty when written in place
  int fd_ = -1;
  bool pipe_ = false;  // a FIFO or a pipe, whose reader may stop reading
  bool committed_ = false;
};

// The whole-file form.
void write_file(const std::string& path, const std::string& bytes);

// Whether a stop was asked for (a stop signal's number, or 0) and how many
// stop signals have come, for waits that must end on one: a FIFO's reader
// that never comes, a reader that stops reading (a write that a new stop
// signal cuts short). Async-signal-safe to call; set by the runner's stop
// signals (runner/stop_signals.h), none by default.
void set_output_stop_check(int (*stop_asked)(), long (*stops_so_far)());
// The stop signals so far have been answered (the run ended on them): a
// write held by a pipe's reader lets go at the next one. Called as the
// outputs are completed.
void set_output_stops_answered(long count);

// "SIGTERM" for the stop signals, "signal N" for the others.
std::string signal_name(int signal_number);

// For tests: where the temporaries' random characters come from, a function
// that fills `count` bytes, so that a test can know the next temporary's
// name and plant something there; nullptr (the default) is the kernel's
// getrandom. Nothing else sets it: the names must be unguessable.
void set_output_random_source(void (*fill)(unsigned char* bytes, size_t count));

// The descriptor that an output at PATH is written through, or -1: one
// that PATH names (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N),
// or standard output or standard error when the kernel, following PATH's
// links, finds that descriptor's own file (a link to /dev/stdout, or the
// name of the file that standard output was opened on).
int descriptor_at(const std::string& path);

}  // namespace cga
