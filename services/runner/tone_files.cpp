// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/tone_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace cga {

namespace {

constexpr size_t kFlushBytes = 1 << 16;
constexpr int16_t kAmplitude = 8000;

void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t sample_at(uint64_t us) { return static_cast<uint64_t>(static_cast<double>(us) * WavFile::kRate / 1e6); }

// RIFF (or RF64), a 28-byte chunk that is JUNK in RIFF and ds64 in RF64,
// fmt, then the data's own header: 80 bytes in all.
std::string wav_header(uint64_t data_bytes, bool rf64) {
  std::string out = rf64 ? "RF64" : "RIFF";
  const uint64_t riff_bytes = WavFile::kHeaderBytes - 8 + data_bytes;
  put_le(out, rf64 ? 0xFFFFFFFFu : riff_bytes, 4);
  out += "WAVE";
  out += rf64 ? "ds64" : "JUNK";
  put_le(out, 28, 4);
  put_le(out, rf64 ? riff_bytes : 0, 8);
  put_le(out, rf64 ? data_bytes : 0, 8);
  put_le(out, rf64 ? data_bytes / 2 : 0, 8);  // samples (one channel)
  put_le(out, 0, 4);                           // no table of other chunks
  out += "fmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);                   // PCM
  put_le(out, 1, 2);                   // mono
  put_le(out, WavFile::kRate, 4);
  put_le(out, WavFile::kRate * 2, 4);  // bytes a second
  put_le(out, 2, 2);                   // bytes a frame
  put_le(out, 16, 2);                  // bits a sample
  out += "data";
  put_le(out, rf64 ? 0xFFFFFFFFu : data_bytes, 4);
  return out;
}

}  // namespace

void StreamedFile::write(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kFlushBytes) flush();
}

void StreamedFile::flush() {
  if (!error_.empty()) {
    buffer_.clear();
    return;
  }
  try {
    file_.write(buffer_);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  buffer_.clear();
}

void StreamedFile::rethrow() const {
  if (!error_.empty()) throw std::runtime_error(error_);
}

void ToneLogFile::on_tone(const Tone& tone) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%.6f %g %.6f\n", static_cast<double>(tone.start_us) / 1e6,
                              tone.hertz, static_cast<double>(tone.length_us) / 1e6);
  write(std::string_view(line, static_cast<size_t>(n)));
}

void ToneLogFile::finish() {
  flush();
  rethrow();
  file().commit();
}

WavFile::WavFile(const std::string& path, uint64_t riff_limit) : WavFile(OutputFile(path), riff_limit) {}

WavFile::WavFile(OutputFile file, uint64_t riff_limit) : StreamedFile(std::move(file)), riff_limit_(riff_limit) {
  // Written again with the sizes at the end, where the file can seek; a
  // pipe or a device keeps these, which say "as long as the stream".
  write(wav_header(0xFFFFFFFFu, false).replace(4, 4, "\xFF\xFF\xFF\xFF"));
}

void WavFile::put(int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  const char bytes[2] = {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
  write(std::string_view(bytes, 2));
  ++samples_;
}

void WavFile::silence_to(uint64_t sample) {
  static const std::string kZeros(1 << 14, '\0');
  while (samples_ < sample) {
    const uint64_t n = std::min<uint64_t>(sample - samples_, kZeros.size() / 2);
    write(std::string_view(kZeros.data(), n * 2));
    samples_ += n;
  }
}

void WavFile::on_tone(const Tone& tone) {
  // Tones come in time order and never overlap.
  const uint64_t first = sample_at(tone.start_us);
  const uint64_t last = sample_at(tone.end_us());
  silence_to(first);
  for (uint64_t i = std::max(first, samples_); i < last; ++i) {
    // The square wave's phase runs from the tone's start.
    const double phase = std::fmod(static_cast<double>(i - first) * tone.hertz / kRate, 1.0);
    put(phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude));
  }
  tones_end_us_ = std::max(tones_end_us_, tone.end_us());
}

void WavFile::finish(uint64_t end_us) {
  silence_to(sample_at(std::max(end_us, tones_end_us_)));
  flush();
  rethrow();
  if (!file().in_place()) {
    const uint64_t data_bytes = samples_ * 2;
    const std::string header = wav_header(data_bytes, data_bytes > riff_limit_);
    if (::pwrite(file().fd(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
      throw OutputError(file().path(), std::strerror(errno));
  }
  file().commit();
}

}  // namespace cga
