#include "runner/dumps.h"

#ifndef CGA_NO_PNG
#include <png.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "display/cp437.h"
#include "display/display.h"

namespace cga {

namespace {

std::string temporary_beside(const std::string& path) { return path + ".part"; }

void commit_file(const std::string& temporary, const std::string& path) {
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("cannot write " + path + ": " + error.message());
  }
}

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string screen_text(const Machine& machine) {
  std::string out;
  for (const std::string& row : screen_rows(machine.video())) {
    for (char c : row) append_utf8(out, screen_glyph(static_cast<uint8_t>(c)));
    out += '\n';
  }
  return out;
}

std::string state_json(const Machine& machine, const Runtime& runtime, const RunStatus& status) {
  const VideoAdapter& v = machine.video();
  const TextState& t = runtime.text();
  nlohmann::json j;
  j["mode"] = t.mode;
  if (t.mode == 0) {
    const TextGeometry g = text_geometry(v);
    j["columns"] = g.columns;
    j["rows"] = g.rows;
  } else {
    j["columns"] = t.columns;
    j["rows"] = 25;
  }
  j["foreground"] = t.foreground;
  j["background"] = t.background;
  j["border"] = v.border();
  j["color_select"] = v.color_select;
  j["mode_control"] = v.mode_control;
  j["crtc"] = v.crtc;
  j["pic_mask"] = machine.pic_mask();
  j["cursor"] = {{"row", t.row}, {"column", std::min(t.column, t.columns)}, {"visible", t.cursor_visible}};
  j["viewport"] = {{"top", t.top}, {"bottom", t.bottom}};
  j["machine_time"] = machine.now_seconds();
  j["ended"] = status.ended;
  j["report"] = status.report.empty() ? nlohmann::json(nullptr) : nlohmann::json(status.report);
  return j.dump(2) + "\n";
}

std::string tone_log(const Machine& machine) {
  std::string out;
  char line[96];
  for (const Tone& tone : machine.speaker().tones()) {
    std::snprintf(line, sizeof line, "%.6f %g %.6f\n", static_cast<double>(tone.start_us) / 1e6, tone.hertz,
                  static_cast<double>(tone.length_us) / 1e6);
    out += line;
  }
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  const std::string temporary = temporary_beside(path);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + path + ": the disk may be full");
    }
  }
  commit_file(temporary, path);
}

void write_png(const std::string& path, const Machine& machine) {
#ifdef CGA_NO_PNG
  // The web build has no libpng; its pages take screenshots of their own.
  (void)machine;
  throw std::runtime_error("cannot write " + path + ": this build writes no PNG files (use the native build)");
#else
  const Frame frame = render(machine.video(), machine.frame_count());
  std::vector<uint8_t> rgb(static_cast<size_t>(Frame::kWidth) * Frame::kHeight * 3);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(frame.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(frame.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(frame.pixels[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = Frame::kWidth;
  image.height = Frame::kHeight;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("cannot encode " + path + ": " + image.message);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
    throw std::runtime_error("cannot encode " + path + ": " + image.message);
  bytes.resize(size);
  write_file(path, bytes);
#endif
}

void write_wav(const std::string& path, const Machine& machine) {
  constexpr uint32_t kRate = 44100;
  constexpr int16_t kAmplitude = 8000;
  const auto& tones = machine.speaker().tones();
  uint64_t end_us = machine.now_us();
  for (const Tone& tone : tones) end_us = std::max(end_us, tone.end_us());
  const auto samples = static_cast<size_t>(static_cast<double>(end_us) * kRate / 1e6);
  std::vector<int16_t> pcm(samples, 0);
  for (const Tone& tone : tones) {
    const auto first = static_cast<size_t>(static_cast<double>(tone.start_us) * kRate / 1e6);
    const auto last = std::min(samples, static_cast<size_t>(static_cast<double>(tone.end_us()) * kRate / 1e6));
    for (size_t i = first; i < last; ++i) {
      // The square wave's phase runs from the tone's start.
      const double phase = std::fmod(static_cast<double>(i - first) * tone.hertz / kRate, 1.0);
      pcm[i] = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    }
  }
  std::string out = "RIFF";
  const auto data_bytes = static_cast<uint32_t>(pcm.size() * 2);
  put_le(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);          // PCM
  put_le(out, 1, 2);          // mono
  put_le(out, kRate, 4);
  put_le(out, kRate * 2, 4);  // bytes a second
  put_le(out, 2, 2);          // bytes a frame
  put_le(out, 16, 2);         // bits a sample
  out += "data";
  put_le(out, data_bytes, 4);
  for (int16_t s : pcm) put_le(out, static_cast<uint16_t>(s), 2);
  write_file(path, out);
}

std::string write_numbered_screenshot(const std::string& folder, const std::string& name, const Machine& machine) {
  for (int n = 1; n < 1000; ++n) {
    char file[32];
    std::snprintf(file, sizeof file, "-%03d.png", n);
    const std::string path = (std::filesystem::path(folder) / (name + file)).string();
    std::error_code error;
    if (std::filesystem::exists(path, error)) continue;
    write_png(path, machine);
    return path;
  }
  throw std::runtime_error("no free screenshot name in " + folder + " (" + name + "-001.png to -999.png are taken)");
}

void write_snapshot(const std::string& folder, const std::string& name, const Machine& machine,
                    const Runtime& runtime, const RunStatus& status) {
  const std::string base = (std::filesystem::path(folder) / name).string();
  write_file(base + ".txt", screen_text(machine));
  const auto& memory = machine.video().memory;
  write_file(base + ".bin", std::string(memory.begin(), memory.end()));
  write_file(base + ".json", state_json(machine, runtime, status));
  write_png(base + ".png", machine);
}

}  // namespace cga
