// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's 4:3 picture: the frame sharply scaled to 704 x 576, held
// to oracles that do not scale anything: the window tests' comparison of a
// picture with the frame it shows (blended), each pixel against the frame
// pixels its area covers (unblended), and the edges and proportions of the
// frame's rows measured in the picture.
#include <gtest/gtest.h>

#include <random>

#include "desktop.h"
#include "display/display.h"
#include "display/shape.h"
#include "display/sharp_scale.h"
#include "frames.h"

namespace cga {
namespace {

// Runs of random colours: seams everywhere, across and down.
Frame random_runs() {
  std::mt19937 random(15);
  Frame frame;
  for (size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = i % 3 == 0 || i < Frame::kWidth ? kPalette[random() % 16] : frame.pixels[i - (i % 2 ? 1 : Frame::kWidth)];
  return frame;
}

TEST(RecordingShape, SharpScalingIsTheWindowsAtItsShape) {
  const Frame frame = random_runs();
  SharpScaler window;
  window.resize({kShapeWidth, kShapeHeight});
  window.update(frame.pixels);
  std::vector<uint32_t> ours;
  sharp_scale(frame, kShapeWidth, kShapeHeight, true, ours);
  EXPECT_EQ(ours, window.pixels());
  // And what the window tests expect of any window: each pixel its frame
  // pixel's colour, or on a seam a blend of the frame pixels it covers; the
  // scale down (2.4) is not a whole number, so some seams blend.
  const test::desktop::Image frame_image{Frame::kWidth, Frame::kHeight, {frame.pixels.begin(), frame.pixels.end()}};
  const auto c = test::desktop::compare_window({kShapeWidth, kShapeHeight, ours}, frame_image);
  EXPECT_TRUE(c.same()) << c.describe();
  EXPECT_GT(c.blended, 0) << c.describe();

  // Without blends: the nearer colour of each seam, so only the 16 colours,
  // and wherever the window shows a colour unblended, the same one.
  std::vector<uint32_t> sharp;
  sharp_scale(frame, kShapeWidth, kShapeHeight, false, sharp);
  ASSERT_EQ(sharp.size(), ours.size());
  for (size_t i = 0; i < sharp.size(); ++i) {
    ASSERT_NE(std::find(kPalette.begin(), kPalette.end(), sharp[i]), kPalette.end());
    if (std::find(kPalette.begin(), kPalette.end(), ours[i]) != kPalette.end()) {
      ASSERT_EQ(sharp[i], ours[i]) << i;
    }
  }
  const test::ScaledComparison u = test::compare_unblended(sharp.data(), kShapeWidth, kShapeHeight, frame);
  EXPECT_TRUE(u.same()) << u.wrong_inside << " wrong inside, " << u.wrong_seams << " wrong on seams, " << u.not_nearer
                        << " not the nearer; first: " << u.first_fault;
  EXPECT_GT(u.seams, 0);
}

TEST(RecordingShape, EachFrameRowTakesItsShareOfThePictureInOrder) {
  // Every frame pixel its own colour: its column and row, read back from
  // each picture pixel.
  Frame frame;
  for (int y = 0; y < Frame::kHeight; ++y)
    for (int x = 0; x < Frame::kWidth; ++x)
      frame.pixels[static_cast<size_t>(y) * Frame::kWidth + x] = static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
  std::vector<uint32_t> picture;
  sharp_scale(frame, kShapeWidth, kShapeHeight, false, picture);
  ASSERT_EQ(picture.size(), static_cast<size_t>(kShapeWidth) * kShapeHeight);
  // Across, the scale is 1: column x is frame column x, in every row.
  // Down, each picture row is one frame row whole.
  std::vector<int> row_of(kShapeHeight);
  for (int y = 0; y < kShapeHeight; ++y) {
    row_of[static_cast<size_t>(y)] = static_cast<int>(picture[static_cast<size_t>(y) * kShapeWidth] & 0xFF);
    for (int x = 0; x < kShapeWidth; ++x) {
      const uint32_t c = picture[static_cast<size_t>(y) * kShapeWidth + x];
      ASSERT_EQ(static_cast<int>(c >> 8), x) << "picture (" << x << ", " << y << ")";
      ASSERT_EQ(static_cast<int>(c & 0xFF), row_of[static_cast<size_t>(y)]) << "picture (" << x << ", " << y << ")";
    }
  }
  // The frame rows in order, none left out, each 2 or 3 picture rows tall
  // and starting within a picture row of its place at 2.4 rows a frame row;
  // every 5 frame rows take 12 picture rows exactly.
  std::vector<int> start(Frame::kHeight + 1, -1), height(Frame::kHeight, 0);
  for (int y = 0; y < kShapeHeight; ++y) {
    const int row = row_of[static_cast<size_t>(y)];
    if (y > 0) {
      ASSERT_TRUE(row == row_of[static_cast<size_t>(y) - 1] || row == row_of[static_cast<size_t>(y) - 1] + 1) << y;
    }
    if (start[static_cast<size_t>(row)] < 0) start[static_cast<size_t>(row)] = y;
    ++height[static_cast<size_t>(row)];
  }
  start[Frame::kHeight] = kShapeHeight;
  EXPECT_EQ(row_of.front(), 0);
  EXPECT_EQ(row_of.back(), Frame::kHeight - 1);
  for (int row = 0; row < Frame::kHeight; ++row) {
    SCOPED_TRACE("frame row " + std::to_string(row));
    EXPECT_TRUE(height[static_cast<size_t>(row)] == 2 || height[static_cast<size_t>(row)] == 3) << height[static_cast<size_t>(row)];
    EXPECT_NEAR(start[static_cast<size_t>(row)], row * 2.4, 1.0);
    if (row % 5 == 0) {
      EXPECT_EQ(start[static_cast<size_t>(row) + 5] - start[static_cast<size_t>(row)], 12);
    }
  }
}

}  // namespace
}  // namespace cga
