#include "runner/dumps.h"

#ifndef CGA_NO_PNG
#include <png.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "display/cp437.h"
#include "display/display.h"

namespace cga {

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
