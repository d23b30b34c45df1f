// SPDX-License-Identifier: GPL-2.0-or-later
#include "support.h"

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/run.h"

namespace cga::test {

namespace {
// Works out the byte and shift of a pixel from the adapter's layout. With 2 bits, (6, 3) is at
// 0x2000 + 80 + 1 = 0x2051, shifted right by 8 - 2 * 3 = 2. The coordinates are not checked, so
// they must be on the screen.
int pixel_at(const uint8_t* memory, int x, int y, int bits) {
  const int per_byte = 8 / bits;
  const int offset = (y & 1) * 0x2000 + (y >> 1) * 80 + x / per_byte;
  const int shift = 8 - bits * (x % per_byte + 1);
  return (memory[offset] >> shift) & ((1 << bits) - 1);
}
}  // namespace

int pixel(const std::string& memory, int x, int y, int bits) {
  return pixel_at(reinterpret_cast<const uint8_t*>(memory.data()), x, y, bits);
}

int pixel(const VideoAdapter& video, int x, int y, int bits) { return pixel_at(video.memory.data(), x, y, bits); }

// Registers that the snapshot does not set here keep the adapter's defaults. The dump must not be
// longer than the adapter's memory, because the copy does not check.
VideoAdapter snapshot_adapter(const std::string& folder, const std::string& name) {
  VideoAdapter v;
  const std::string bytes = read_file(folder + "/" + name + ".bin");
  std::copy(bytes.begin(), bytes.end(), v.memory.begin());
  const auto state = nlohmann::json::parse(read_file(folder + "/" + name + ".json"));
  v.mode_control = state.at("mode_control").get<uint8_t>();
  v.color_select = state.at("color_select").get<uint8_t>();
  const auto crtc = state.at("crtc").get<std::vector<int>>();
  for (size_t i = 0; i < crtc.size() && i < v.crtc.size(); ++i) v.crtc[i] = static_cast<uint8_t>(crtc[i]);
  return v;
}

// Renders a whole frame for each pixel asked for.
uint32_t shown(const VideoAdapter& video, int x, int y, bool hires) {
  const Frame frame = render(video, 0);
  // A 320x200 pixel is two frame pixels wide; a 640x200 one is one.
  return frame.at(Frame::kActiveX + (hires ? x : 2 * x), Frame::kActiveY + y);
}

// The old folder is stored before the change, as the destructor needs it. The working folder
// belongs to the whole process.
InFolder::InFolder() : previous_(std::filesystem::current_path().string()), path_(fresh_folder()) {
  std::filesystem::current_path(path_);
}

InFolder::~InFolder() { std::filesystem::current_path(previous_); }

}  // namespace cga::test
