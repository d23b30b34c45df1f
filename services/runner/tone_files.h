// SPDX-License-Identifier: GPL-2.0-or-later
// The tone log and the WAV file, written while the run goes on: each is a
// listener of the speaker that writes every tone as it is made, so neither
// holds more than a small buffer however long the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/speaker.h"
#include "output/output_file.h"

namespace cga {

// Both keep the first error (a full disk) and throw it from finish(): a
// tone is made in the middle of a service, which must not fail for it.
class StreamedFile : public ToneListener {
 public:
  explicit StreamedFile(const std::string& path) : file_(path) {}
  explicit StreamedFile(OutputFile file) : file_(std::move(file)) {}

 protected:
  void write(std::string_view bytes);
  void flush();
  void rethrow() const;
  OutputFile& file() { return file_; }

 private:
  OutputFile file_;
  std::string buffer_;
  std::string error_;
};

// A line a tone: start, hertz, length.
class ToneLogFile : public StreamedFile {
 public:
  using StreamedFile::StreamedFile;
  void on_tone(const Tone& tone) override;
  void finish();
};

// The speaker's square wave at 44100 Hz, 16-bit mono, silence between
// tones, running to `end_us` or the end of the last tone. Past 4 GiB of
// samples (about 13.5 hours) the file is RF64, the RIFF form with 64-bit
// sizes; room for its size chunk is kept at the start of every file.
class WavFile : public StreamedFile {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint64_t kRiffLimit = 0xFFFFFFFFull - 72;  // the most data a 32-bit RIFF size holds
  static constexpr size_t kHeaderBytes = 80;

  // `riff_limit` lets a test see the RF64 form without writing gigabytes.
  explicit WavFile(const std::string& path, uint64_t riff_limit = kRiffLimit);
  explicit WavFile(OutputFile file, uint64_t riff_limit = kRiffLimit);
  void on_tone(const Tone& tone) override;
  void finish(uint64_t end_us);

 private:
  void silence_to(uint64_t sample);
  void put(int16_t value);

  uint64_t riff_limit_;
  uint64_t samples_ = 0;  // written so far
  uint64_t tones_end_us_ = 0;
};

}  // namespace cga
