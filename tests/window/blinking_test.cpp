// SPDX-License-Identifier: GPL-2.0-or-later
// What blinks, checked against the display itself: where `what_blinks`
// says nothing does, every phase gives the same frame; where it names the
// cursor or text, the frames of its phases differ; and the frames kept per
// phase are the ones the display renders.
#include <gtest/gtest.h>

#include <functional>

#include "display/display.h"
#include "frontends/window/blinking.h"

namespace cga::window {
namespace {

struct Case {
  const char* name;
  std::function<void(VideoAdapter&)> set;
  Blinking expected;
};

VideoAdapter text80() {
  VideoAdapter video;
  video.reset();
  video.load_mode(VideoMode::text80);
  for (int cell = 0; cell < 2000; ++cell) {
    video.memory[static_cast<size_t>(cell * 2)] = 'A';
    video.memory[static_cast<size_t>(cell * 2 + 1)] = 0x07;
  }
  return video;
}

void hide_cursor(VideoAdapter& v) { v.crtc[10] = 0x20; }

const Case kCases[] = {
    {"cursor shown", [](VideoAdapter&) {}, Blinking::cursor},
    {"cursor hidden, nothing blinks", hide_cursor, Blinking::nothing},
    {"a blinking cell", [](VideoAdapter& v) { hide_cursor(v); v.memory[1999 * 2 + 1] = 0x87; }, Blinking::text},
    {"bit 7 as bright background",
     [](VideoAdapter& v) { hide_cursor(v); v.memory[1] = 0x87; v.mode_control &= ~mode_bits::blink; },
     Blinking::nothing},
    {"a blinking cell off the screen", [](VideoAdapter& v) { hide_cursor(v); v.memory[2000 * 2 + 1] = 0x87; },
     Blinking::nothing},
    {"cursor off the screen", [](VideoAdapter& v) { v.set_cursor_address(2100); }, Blinking::nothing},
    {"cursor below its row's lines", [](VideoAdapter& v) { v.crtc[10] = 9; v.crtc[11] = 10; }, Blinking::nothing},
    {"cursor lines wrapping round", [](VideoAdapter& v) { v.crtc[10] = 9; v.crtc[11] = 1; }, Blinking::cursor},
    {"video off", [](VideoAdapter& v) { v.mode_control &= ~mode_bits::enable; }, Blinking::nothing},
    {"graphics", [](VideoAdapter& v) { v.load_mode(VideoMode::graphics320); }, Blinking::nothing},
};

TEST(Blinking, WhatBlinksIsWhatTheDisplayShows) {
  for (const Case& c : kCases) {
    VideoAdapter video = text80();
    c.set(video);
    EXPECT_EQ(what_blinks(video), c.expected) << c.name;
    // One frame of each phase of the cursor (and so of the text).
    const Frame first = render(video, 0);
    bool any_differs = false, text_phase_differs = false;
    for (uint64_t frame = kCursorBlinkFrames; frame < 4 * kCursorBlinkFrames; frame += kCursorBlinkFrames) {
      const bool differs = render(video, frame) != first;
      any_differs |= differs;
      if (frame % (2 * kBlinkFrames) == kBlinkFrames) text_phase_differs = differs;
    }
    if (c.expected == Blinking::nothing) {
      EXPECT_FALSE(any_differs) << c.name;
    }
    if (c.expected == Blinking::cursor) {
      EXPECT_NE(render(video, kCursorBlinkFrames), first) << c.name;
    }
    if (c.expected == Blinking::text) {
      EXPECT_TRUE(text_phase_differs) << c.name;
      EXPECT_EQ(render(video, kCursorBlinkFrames), first) << c.name << ": only at the text's own phase";
    }
  }
}

TEST(Blinking, FramesKeptPerPhaseAreTheDisplays) {
  VideoAdapter video = text80();
  video.memory[1] = 0x87;
  video.set_cursor_address(12 * 80 + 5);
  BlinkFrames frames;
  Frame before;
  for (uint64_t frame = 0; frame < 12 * kCursorBlinkFrames; frame += 3) {
    const Frame& now = frames.at(video, frame, Blinking::cursor);
    ASSERT_EQ(now, render(video, frame)) << frame;
    // Outside the rows it names, the frame is the one given before.
    const Rows changed = frames.changed_rows();
    if (frame > 0) {
      // Text rows 1 and 13 (the blinking cell, the cursor), not the whole frame.
      EXPECT_GE(changed.first, Frame::kActiveY) << frame;
      EXPECT_LT(changed.last, Frame::kActiveY + 13 * 8) << frame;
      for (int y = 0; y < Frame::kHeight; ++y) {
        if (y >= changed.first && y <= changed.last) continue;
        for (int x = 0; x < Frame::kWidth; ++x) ASSERT_EQ(now.at(x, y), before.at(x, y)) << frame << " " << y;
      }
    }
    before = now;
  }
  EXPECT_EQ(frames.rendered(), 4u);
  video.memory[0] = 'B';
  frames.forget();
  EXPECT_EQ(frames.at(video, 0, Blinking::cursor), render(video, 0));
  EXPECT_EQ(frames.rendered(), 5u);
}

TEST(Blinking, ALookAtTheAdapterSeesEveryChangeOfItsPicture) {
  const VideoAdapter base = text80();
  const struct {
    const char* name;
    std::function<void(VideoAdapter&)> change;
    bool seen;
  } kChanges[] = {
      {"nothing", [](VideoAdapter&) {}, false},
      {"memory read", [](VideoAdapter& v) { const auto& m = v.memory; (void)m[5]; }, false},
      {"a byte written", [](VideoAdapter& v) { v.memory[4000] = 'Z'; }, true},
      {"the same byte written again", [](VideoAdapter& v) { v.memory[0] = 'A'; }, true},
      {"a CRTC register", [](VideoAdapter& v) { v.port_out(0x3D4, 12); v.port_out(0x3D5, 1); }, true},
      {"mode control", [](VideoAdapter& v) { v.port_out(0x3D8, 0x09); }, true},
      {"colour select", [](VideoAdapter& v) { v.port_out(0x3D9, 4); }, true},
  };
  for (const auto& c : kChanges) {
    VideoAdapter video = base;
    const AdapterLook before = AdapterLook::of(video);
    c.change(video);
    EXPECT_EQ(!(AdapterLook::of(video) == before), c.seen) << c.name;
    // Whatever the look does not see leaves the picture as it was.
    if (!c.seen) {
      EXPECT_TRUE(same_picture(video, base)) << c.name;
    }
  }
}

}  // namespace
}  // namespace cga::window
