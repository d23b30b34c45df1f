// SPDX-License-Identifier: GPL-2.0-or-later
// `draw_circle`: an ellipse or an arc of one, by the midpoint method.
//
// The outline is 8-connected (each pixel touches the next at a side or a
// corner), so a 4-connected `paint` inside it can never slip through. An arc
// is the part of the same outline whose angles lie between its ends, so an
// arc is exactly as gap-free as the full figure.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/graphics.h"
#include "runtime/portable_math.h"

namespace cga {

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;
// The ends of an arc may be a full turn; a little beyond it allows for a
// program's own, rounded value of 2 pi.
constexpr float kLargestAngle = 6.2832f;

// The points of one quadrant (x, y >= 0, y counted up), from (0, ry) to
// (rx, 0), each a side or corner neighbour of the one before.
template <typename Emit>
void quadrant(int rx, int ry, Emit&& emit) {
  if (rx == 0 || ry == 0) {
    for (int x = 0; x <= rx; ++x) emit(x, 0);
    for (int y = 1; y <= ry; ++y) emit(0, y);
    return;
  }
  const double a2 = static_cast<double>(rx) * rx;
  const double b2 = static_cast<double>(ry) * ry;
  int x = 0;
  int y = ry;
  double px = 0;
  double py = 2 * a2 * y;
  // Where the slope is below 1, step x and decide y at the midpoint.
  double p = b2 - a2 * ry + 0.25 * a2;
  while (px < py) {
    emit(x, y);
    ++x;
    px += 2 * b2;
    if (p < 0) {
      p += b2 + px;
    } else {
      --y;
      py -= 2 * a2;
      p += b2 + px - py;
    }
  }
  // Beyond it, step y and decide x.
  p = b2 * (x + 0.5) * (x + 0.5) + a2 * (y - 1.0) * (y - 1.0) - a2 * b2;
  while (y >= 0) {
    emit(x, y);
    --y;
    py -= 2 * a2;
    if (p > 0) {
      p += a2 - py;
    } else {
      ++x;
      px += 2 * b2;
      p += a2 - py + px;
    }
  }
  // Rounding can stop the last step short of the axis; close the figure.
  for (++x; x <= rx; ++x) emit(x, 0);
}

double normal_angle(double a) {
  a = std::fmod(a, kFullTurn);
  return a < 0 ? a + kFullTurn : a;
}

float angle_argument(const char* what, const Arg& angle, float otherwise) {
  if (!angle) return otherwise;
  if (std::isnan(*angle) || std::fabs(*angle) > kLargestAngle)
    throw ServiceError("draw_circle", std::string(what) + " angle " + number_text(*angle) +
                                          " is outside -2 pi to 2 pi");
  return *angle;
}

}  // namespace

void draw_circle(float x, float y, float radius, Arg colour, Arg start, Arg end, Arg aspect) {
  Runtime& rt = Runtime::enter();
  Canvas canvas = Canvas::of(rt, "draw_circle");
  const int cx = coordinate_argument("draw_circle", "x", x);
  const int cy = coordinate_argument("draw_circle", "y", y);
  const int c = canvas.colour_argument("draw_circle", "colour", colour);
  // Square pixels would make circles tall: a 320x200 pixel is 5:6 and a
  // 640x200 one 5:12 on the 4:3 screen.
  const float squash = aspect ? *aspect : (canvas.bits() == 2 ? 5.0f / 6.0f : 5.0f / 12.0f);
  if (!(squash > 0) || std::isinf(squash))
    throw ServiceError("draw_circle", "aspect " + number_text(squash) + " is not a positive number");
  if (std::isnan(radius) || radius < 0) throw ServiceError("draw_circle", "radius " + number_text(radius) + " is negative");
  // Above 1 the aspect shortens the width instead of the height.
  const double r = radius;
  const double wide = squash < 1 ? r : r / squash;
  const double tall = squash < 1 ? r * squash : r;
  if (std::round(wide) > 32767 || std::round(tall) > 32767)
    throw ServiceError("draw_circle", "radius " + number_text(radius) + " is beyond 32767");
  const int rx = static_cast<int>(std::round(wide));
  const int ry = static_cast<int>(std::round(tall));
  const float first = angle_argument("start", start, 0.0f);
  const float last = angle_argument("end", end, static_cast<float>(kFullTurn));
  const bool whole = !start && !end;
  // A negative end also draws the radius to it.
  const double from = normal_angle(std::fabs(static_cast<double>(first)));
  const double to = std::fabs(static_cast<double>(last)) >= kFullTurn ? kFullTurn : std::fabs(static_cast<double>(last));
  auto radius_to = [&](double angle) {
    const int ex = cx + static_cast<int>(std::round(rx * portable::cos(angle)));
    const int ey = cy - static_cast<int>(std::round(ry * portable::sin(angle)));
    draw_segment(canvas, cx, cy, ex, ey, c);
  };
  if (first < 0) radius_to(from);
  if (last < 0) radius_to(to);
  // Counter-clockwise as seen on the screen: y grows downwards, so a
  // quarter turn points up. Angles are those of the circle before it is
  // squashed, so the ends fall at the same place whatever the aspect.
  auto on_arc = [&](int dx, int dy_up) {
    if (whole) return true;
    const double angle = normal_angle(portable::atan2(static_cast<double>(dy_up) * rx, static_cast<double>(dx) * ry));
    return from <= to ? angle >= from && angle <= to : angle >= from || angle <= to;
  };
  quadrant(rx, ry, [&](int qx, int qy) {
    for (const int sx : {qx, -qx}) {
      for (const int sy : {qy, -qy}) {
        if (on_arc(sx, sy)) canvas.plot(cx + sx, cy - sy, c);
      }
    }
  });
}

}  // namespace cga
