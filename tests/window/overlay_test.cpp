// SPDX-License-Identifier: GPL-2.0-or-later
// The overlay's text and the host controls' steps, without a window.
#include <gtest/gtest.h>

#include <sstream>

#include "display/font.h"
#include "frontends/window/host_controls.h"
#include "frontends/window/layout.h"
#include "frontends/window/overlay.h"
#include "runner/host_keys.h"

namespace cga::window {
namespace {

// The overlay's box shows the characters of the machine's own font, each
// pixel enlarged `scale` times, white on translucent black.
TEST(Overlay, TextIsTheMachinesOwnFontEnlarged) {
  const OverlayImage box = text_box({"A", "x\u00D7"}, 2);
  const int margin = 8;  // half a character
  ASSERT_EQ(box.width, 2 * 16 + 2 * margin);
  ASSERT_EQ(box.height, 2 * 20 + 2 * margin);  // lines 10 rows apart
  auto lit = [&](int x, int y) { return box.pixels[static_cast<size_t>(y) * box.width + x] == 0xFFFFFFFFu; };
  for (int gy = 0; gy < 8; ++gy)
    for (int gx = 0; gx < 8; ++gx) {
      const bool a = (kFont['A'][gy] & (0x80 >> gx)) != 0;
      const bool x = (kFont['x'][gy] & (0x80 >> gx)) != 0;
      for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(lit(margin + gx * 2 + s % 2, margin + gy * 2 + s / 2), a);
        EXPECT_EQ(lit(margin + gx * 2 + s % 2, margin + 20 + gy * 2 + s / 2), x);
        // × has no place in code page 437: it is drawn as x.
        EXPECT_EQ(lit(margin + 16 + gx * 2 + s % 2, margin + 20 + gy * 2 + s / 2), x);
      }
    }
  EXPECT_EQ(box.pixels[0] >> 24, 0xC0u) << "the box lets the picture show through";
}

TEST(Overlay, AMessageStaysAboutTwoSeconds) {
  Overlay overlay;
  const auto start = Overlay::Clock::now();
  EXPECT_FALSE(overlay.update(start));
  EXPECT_TRUE(overlay.image(800, 600).empty());
  overlay.message("Paused", start);
  EXPECT_TRUE(overlay.update(start));
  const OverlayImage shown = overlay.image(800, 600);
  EXPECT_FALSE(shown.empty());
  EXPECT_GT(shown.x, 0);
  EXPECT_FALSE(overlay.update(start + std::chrono::milliseconds(1900)));
  EXPECT_TRUE(overlay.update(start + std::chrono::milliseconds(2000)));
  EXPECT_TRUE(overlay.image(800, 600).empty());
  // The help stays until asked away, centred, and fits a small window.
  overlay.toggle_help("Pause  pause or resume\nF12    screenshot");
  const OverlayImage help = overlay.image(320, 240);
  EXPECT_LE(help.width, 320);
  EXPECT_EQ(help.x, (320 - help.width) / 2);
  overlay.toggle_help("");
  EXPECT_TRUE(overlay.image(320, 240).empty());
}

// The help list and a long message fit every window from the smallest on:
// wrapped at spaces (a path anywhere), the help's descriptions under their
// column, smaller where the 8x8 characters cannot fit; wholly inside the
// window and with none of their text lost.
TEST(Overlay, TextFitsEveryWindowSize) {
  const std::string help = "Keys of the window\n\n" + host_keys_text("");
  const std::string saved =
      "Screenshot saved: /home/ada/Pictures/cga-programs/a-long-folder-name/grommelwick-001.png";
  const Size sizes[] = {{176, 144}, {200, 163}, {264, 216}, {352, 288}, {500, 409},
                        {704, 576}, {1056, 864}, {1920, 1080}, {3840, 2160}, {1500, 200}};
  for (const Size size : sizes) {
    for (const std::string& text : {help, saved}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ": " + text.substr(0, 20));
      Overlay overlay;
      if (text == help) overlay.toggle_help(text);
      else overlay.message(text);
      const OverlayImage shown = overlay.image(size.width, size.height);
      ASSERT_FALSE(shown.empty());
      EXPECT_GE(shown.x, 0);
      EXPECT_GE(shown.y, 0);
      EXPECT_LE(shown.x + shown.width, size.width) << "cut at the right edge";
      EXPECT_LE(shown.y + shown.height, size.height) << "cut at the bottom";
      EXPECT_EQ(shown.pixels.size(), static_cast<size_t>(shown.width) * shown.height);
    }
  }
  // Nothing of the text is lost in the wrapping: the same words, in order.
  auto words = [](const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + " ";
    std::istringstream in(all);
    std::string out;
    for (std::string word; in >> word;) out += word;
    return out;
  };
  const std::vector<std::string> lines = {"Keys of the window", "", "Ctrl+Shift+R  start or stop a recording (MP4, beside the screenshots)", saved};
  for (int columns : {8, 13, 20, 29, 44, 88}) {
    SCOPED_TRACE(columns);
    const std::vector<std::string> wrapped = wrap_lines(lines, columns);
    EXPECT_EQ(words(wrapped), words(lines));
    for (const std::string& line : wrapped) EXPECT_LE(static_cast<int>(line.size()), columns) << line;
  }
  // The help's descriptions go on under their own column.
  const std::vector<std::string> help_lines = wrap_lines({"Ctrl+Shift+R  start or stop a recording"}, 30);
  ASSERT_EQ(help_lines.size(), 2u);
  EXPECT_EQ(help_lines[0], "Ctrl+Shift+R  start or stop a");
  EXPECT_EQ(help_lines[1], "              recording");
  // A path without spaces is cut where the room ends.
  EXPECT_EQ(wrap_lines({"/a/b/c/d/e"}, 4), (std::vector<std::string>{"/a/b", "/c/d", "/e"}));
}

// While something records, a red mark stays at the top right, beside or
// above a message, through the help, at every size; it goes when the
// recording ends.
TEST(Overlay, TheRecordingMarkStaysWhileSomethingRecords) {
  auto red_at = [](const OverlayImage& image, int x0, int x1) {
    int red = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = std::max(x0 - image.x, 0); x < std::min(x1 - image.x, image.width); ++x)
        red += image.pixels[static_cast<size_t>(y) * image.width + x] == 0xFFE02020u;
    return red;
  };
  const Size sizes[] = {{176, 144}, {352, 288}, {704, 576}, {1920, 1080}};
  for (const Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Overlay overlay;
    const auto start = Overlay::Clock::now();
    overlay.set_recording(true);
    EXPECT_TRUE(overlay.update(start));
    const OverlayImage mark = overlay.image(size.width, size.height);
    ASSERT_FALSE(mark.empty());
    EXPECT_GT(red_at(mark, size.width * 3 / 4, size.width), 8) << "a red dot at the top right";
    EXPECT_LE(mark.x + mark.width, size.width);
    EXPECT_LT(mark.y, size.height / 4);
    // With a message, both; once the message has gone, the mark alone, still.
    overlay.message("Recording into /home/ada/Pictures/tumbrix-001.mp4", start);
    const OverlayImage both = overlay.image(size.width, size.height);
    EXPECT_GT(red_at(both, size.width * 3 / 4, size.width), 8);
    EXPECT_LE(both.x + both.width, size.width);
    EXPECT_LE(both.y + both.height, size.height);
    EXPECT_TRUE(overlay.update(start + Overlay::kMessageTime));
    const OverlayImage after = overlay.image(size.width, size.height);
    EXPECT_EQ(after.width, mark.width);
    EXPECT_EQ(after.pixels, mark.pixels) << "the mark alone after the message";
    overlay.toggle_help("Keys of the window\n\n" + host_keys_text(""));
    EXPECT_GT(red_at(overlay.image(size.width, size.height), size.width * 3 / 4, size.width), 8) << "over the help";
    overlay.toggle_help("");
    overlay.set_recording(false);
    EXPECT_TRUE(overlay.update(start + Overlay::kMessageTime));
    EXPECT_TRUE(overlay.image(size.width, size.height).empty()) << "gone with the recording";
  }
}

TEST(HostControls, SpeedStepsUpAndDown) {
  HostControls c(1.0, false);
  EXPECT_EQ(c.faster(), "Speed 2\u00D7");
  EXPECT_EQ(c.faster(), "Speed 4\u00D7");
  EXPECT_EQ(c.faster(), "Speed 8\u00D7");
  EXPECT_EQ(c.speed(), 8.0);
  EXPECT_EQ(c.faster(), "Speed: as fast as it goes");
  EXPECT_EQ(c.speed(), std::nullopt);
  EXPECT_FALSE(c.sound_on()) << "no sound keeps up with no pace";
  EXPECT_EQ(c.faster(), "Speed: as fast as it goes");
  EXPECT_EQ(c.slower(), "Speed 8\u00D7");
  c.slower();
  c.slower();
  EXPECT_EQ(c.slower(), "Speed 1\u00D7");
  EXPECT_EQ(c.slower(), "Speed 1\u00D7");
  // A --speed between the steps steps to the next one either way.
  HostControls odd(3.0, false);
  EXPECT_EQ(odd.faster(), "Speed 4\u00D7");
  HostControls slow(0.5, false);
  EXPECT_EQ(slow.slower(), "Speed 0.5\u00D7");
  EXPECT_EQ(slow.faster(), "Speed 1\u00D7");
}

TEST(HostControls, PauseMuteAndFastForward) {
  HostControls c(2.0, true);
  EXPECT_FALSE(c.sound_on());
  EXPECT_EQ(c.toggle_mute(), "Sound on");
  EXPECT_TRUE(c.sound_on());
  EXPECT_EQ(c.toggle_pause(), "Paused");
  EXPECT_FALSE(c.sound_on());
  EXPECT_EQ(c.toggle_pause(), "Running");
  c.hold_fast_forward(true);
  EXPECT_EQ(c.speed(), std::nullopt);
  c.hold_fast_forward(false);
  EXPECT_EQ(c.speed(), 2.0);
  EXPECT_EQ(c.toggle_mute(), "Muted");
}

}  // namespace
}  // namespace cga::window
