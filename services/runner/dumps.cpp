// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/dumps.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "display/cp437.h"
#include "display/display.h"
#include "display/sharp_scale.h"
#include "modules/program_module.h"
#include "runner/png_module.h"

namespace cga {

namespace {

#ifndef CGA_NO_PNG
// PNG's CRC-32 (ISO 3309), for the one chunk added to libpng's output.
uint32_t png_crc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void put_be(std::string& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// libpng's simplified writer has no pixel aspect: the pHYs chunk goes in by
// hand, straight after IHDR (8 bytes of signature, then 25 of IHDR), where
// the format wants it (before the image data).
void insert_phys(std::string& png, uint32_t per_unit_x, uint32_t per_unit_y) {
  std::string chunk = "pHYs";
  put_be(chunk, per_unit_x);
  put_be(chunk, per_unit_y);
  chunk += '\0';  // unit unknown: only the ratio is meant
  std::string whole;
  put_be(whole, 9);
  whole += chunk;
  put_be(whole, png_crc(chunk));
  png.insert(33, whole);
}

// The encoder, opened the first time a PNG is written.
struct PngModule {
  EncodePngFn encode = nullptr;
  std::string error;  // why there is none
};
const PngModule& png_module() {
  static const PngModule module = [] {
    PngModule found;
    found.encode = reinterpret_cast<EncodePngFn>(module_entry(kPngModuleName, kPngModuleEntry, found.error));
    return found;
  }();
  return module;
}
#endif

}  // namespace

std::string screen_text(const Machine& machine) {
  // Written into room for the longest form (four bytes a character) and cut
  // to what it took: a screen is 1,000 to 2,000 cells, and a string grown a
  // byte at a time checks its room at every one.
  const std::vector<std::string> rows = screen_rows(machine.video());
  size_t room = 0;
  for (const std::string& row : rows) room += row.size() * 4 + 1;
  std::string out(room, '\0');
  char* at = out.data();
  for (const std::string& row : rows) {
    for (char c : row) at = put_utf8(at, screen_glyph(static_cast<uint8_t>(c)));
    *at++ = '\n';
  }
  out.resize(static_cast<size_t>(at - out.data()));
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

namespace {

std::string encode_png(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                       uint32_t aspect_x, uint32_t aspect_y) {
#ifdef CGA_NO_PNG
  // The web build has no libpng; its pages take screenshots of their own.
  (void)width, (void)height, (void)pixels, (void)aspect_x, (void)aspect_y;
  throw std::runtime_error("cannot write " + path + ": this build writes no PNG files (use the native build)");
#else
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  const PngModule& module = png_module();
  if (module.encode == nullptr)
    throw std::runtime_error("cannot write " + path + ": cannot load the PNG encoder: " + module.error);
  std::string bytes;
  std::string error;
  if (!module.encode(rgb.data(), width, height, &bytes, &error))
    throw std::runtime_error("cannot encode " + path + ": " + error);
  insert_phys(bytes, aspect_x, aspect_y);
  return bytes;
#endif
}

}  // namespace

void write_png_pixels(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels,
                      uint32_t aspect_x, uint32_t aspect_y) {
  write_file(path, encode_png(path, width, height, pixels, aspect_x, aspect_y));
}

std::vector<uint32_t> frame_as_seen(const std::vector<uint32_t>& frame, int width, int height) {
  SharpScaler scaler;
  scaler.resize({width, height});
  scaler.update(frame);
  return scaler.pixels();
}

std::string png_bytes(const std::string& path, const Machine& machine, bool as_seen) {
  const Frame frame = render(machine.video(), machine.frame_count());
  if (as_seen) return encode_png(path, kSeenWidth, kSeenHeight, frame_as_seen(frame.pixels, kSeenWidth, kSeenHeight), 1, 1);
  // A frame pixel is 576 / 240 = 2.4 times as tall as wide: 12 across to 5 down.
  return encode_png(path, Frame::kWidth, Frame::kHeight, frame.pixels, 12, 5);
}

void write_png(const std::string& path, const Machine& machine, bool as_seen) {
  write_file(path, png_bytes(path, machine, as_seen));
}

std::string numbered_screenshot_path(const std::string& folder, const std::string& name) {
  for (int n = 1; n < 1000; ++n) {
    char file[32];
    std::snprintf(file, sizeof file, "-%03d.png", n);
    const std::string path = (std::filesystem::path(folder) / (name + file)).string();
    std::error_code error;
    if (std::filesystem::exists(path, error)) continue;
    return path;
  }
  throw std::runtime_error("no free screenshot name in " + folder + " (" + name + "-001.png to -999.png are taken)");
}

std::string write_numbered_screenshot(const std::string& folder, const std::string& name, const Machine& machine) {
  const std::string path = numbered_screenshot_path(folder, name);
  write_png(path, machine);
  return path;
}

void write_snapshot(const std::string& folder, const std::string& name, const Machine& machine,
                    const Runtime& runtime, const RunStatus& status) {
  const std::string base = (std::filesystem::path(folder) / name).string();
  const auto& memory = machine.video().memory;
  // Each file is tried whatever became of the others; the first failure is
  // the one reported.
  std::string failure;
  int failures = 0;
  auto attempt = [&](auto&& write) {
    try {
      write();
    } catch (const std::exception& e) {
      if (failures++ == 0) failure = e.what();
    }
  };
  attempt([&] { write_file(base + ".txt", screen_text(machine)); });
  attempt([&] { write_file(base + ".bin", std::string(memory.begin(), memory.end())); });
  attempt([&] { write_file(base + ".json", state_json(machine, runtime, status)); });
  attempt([&] { write_png(base + ".png", machine); });
  if (failures > 1) failure += " (and " + std::to_string(failures - 1) + " more of the snapshot)";
  if (failures > 0) throw std::runtime_error(failure);
}

}  // namespace cga
