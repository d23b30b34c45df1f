// The overlay's text and the host controls' steps, without a window.
#include <gtest/gtest.h>

#include "display/font.h"
#include "frontends/window/host_controls.h"
#include "frontends/window/overlay.h"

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
