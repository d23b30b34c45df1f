#include "frontends/window/layout.h"

#include <algorithm>
#include <cmath>

namespace cga::window {

namespace {

// The largest size of the monitor's shape within `box`.
Size fit_shape(Size box) {
  if (box.width <= 0 || box.height <= 0) return {0, 0};
  // Compare in integers: width / height against 704 / 576.
  if (static_cast<long long>(box.width) * kShapeHeight <= static_cast<long long>(box.height) * kShapeWidth) {
    const auto h = static_cast<int>(std::lround(static_cast<double>(box.width) * kShapeHeight / kShapeWidth));
    return {box.width, std::clamp(h, 1, box.height)};
  }
  const auto w = static_cast<int>(std::lround(static_cast<double>(box.height) * kShapeWidth / kShapeHeight));
  return {std::clamp(w, 1, box.width), box.height};
}

// The smallest whole factor that takes `from` to at least `to`.
int whole_factor(int to, int from) { return std::max(1, (to + from - 1) / from); }

}  // namespace

Layout fit_picture(Size out) {
  const Size picture = fit_shape(out);
  Layout layout;
  layout.width = picture.width;
  layout.height = picture.height;
  layout.x = (out.width - picture.width) / 2;
  layout.y = (out.height - picture.height) / 2;
  layout.prescale_x = whole_factor(picture.width, kFrameWidth);
  layout.prescale_y = whole_factor(picture.height, kFrameHeight);
  return layout;
}

Size initial_window_size(std::optional<double> scale, Size desktop) {
  if (scale) {
    return {std::max(1, static_cast<int>(std::lround(*scale * kShapeWidth))),
            std::max(1, static_cast<int>(std::lround(*scale * kShapeHeight)))};
  }
  if (desktop.width <= 0 || desktop.height <= 0) return {kShapeWidth, kShapeHeight};
  const Size box{static_cast<int>(desktop.width * 0.8), static_cast<int>(desktop.height * 0.8)};
  const Size fitted = fit_shape(box);
  return fitted.width > 0 ? fitted : Size{kShapeWidth, kShapeHeight};
}

Size fit_on_desktop(Size wanted, Size usable) {
  if (usable.width <= 0 || usable.height <= 0) return wanted;
  const Size room{std::max(usable.width - kFrameRoomX, 1), std::max(usable.height - kFrameRoomY, 1)};
  if (wanted.width <= room.width && wanted.height <= room.height) return wanted;
  const double factor = std::min(static_cast<double>(room.width) / wanted.width,
                                 static_cast<double>(room.height) / wanted.height);
  return {std::clamp(static_cast<int>(std::lround(wanted.width * factor)), 1, room.width),
          std::clamp(static_cast<int>(std::lround(wanted.height * factor)), 1, room.height)};
}

}  // namespace cga::window
