// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/picture.h"

#include "frontends/window/graphics_card.h"
#include "frontends/window/window_manager.h"

#include <algorithm>
#include <stdexcept>

namespace cga::window {

namespace {

// The frame's 0xRRGGBB words are SDL's RGB888 (XRGB, the top byte unused).
constexpr Uint32 kFormat = SDL_PIXELFORMAT_RGB888;

std::runtime_error sdl_failure(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

// Whether SDL's OpenGL renderer draws on the processor (Mesa's llvmpipe and
// the like, where the desktop could not tell beforehand): then the window's
// surface is cheaper.
bool software_opengl() {
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
  if (name == nullptr) return false;
  const std::string renderer = name;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
    if (renderer.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace

Picture::Picture(const std::string& title, Size size) {
  const char* choice = SDL_getenv("CGA_WINDOW_RENDER");
  const std::string how = choice != nullptr ? choice : "";
  open_window(title, size);
  // Where the desktop tells that OpenGL would be software, no renderer is
  // tried at all; elsewhere the one renderer opened tells what it is.
  const bool try_renderer = how == "gpu" || (how != "cpu" && graphics_card(window_) != GraphicsCard::absent);
  if (try_renderer && start_renderer(how == "gpu")) {
    SDL_ShowWindow(window_);
    draw();  // black until the first frame
    return;
  }
  if (renderer_ != nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) != 0) {
    // A renderer was tried on this window (still hidden): start afresh with
    // a plain one.
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_DestroyWindow(window_);
    open_window(title, size);
  }
  // SDL would put the window's surface on the screen through its own
  // renderer, that is through the same software OpenGL; X11 has a way of
  // its own (shared memory), far cheaper for the few rows that change.
  if (std::string(SDL_GetCurrentVideoDriver()) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  how_ = "cpu";
  SDL_ShowWindow(window_);
  draw();
}

void Picture::open_window(const std::string& title, Size size) {
  // Centred in the desktop's usable area: SDL's own centring takes the
  // whole screen, panels included.
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    x = usable.x + std::max(0, (usable.w - size.width) / 2);
    y = usable.y + std::max(0, (usable.h - size.height) / 2);
  }
  window_ = SDL_CreateWindow(title.c_str(), x, y, size.width, size.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) throw sdl_failure("cannot open a window");
  SDL_SetWindowMinimumSize(window_, kSmallestWindow.width, kSmallestWindow.height);
}

bool Picture::start_renderer(bool even_in_software) {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return false;
  const std::string name = info.name != nullptr ? info.name : "";
  const bool in_software = (info.flags & SDL_RENDERER_ACCELERATED) == 0 || name == "software" ||
                           (name.rfind("opengl", 0) == 0 && software_opengl());
  if (in_software && !even_in_software) return false;
  render_targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  max_texture_width_ = info.max_texture_width;
  max_texture_height_ = info.max_texture_height;
  frame_ = SDL_CreateTexture(renderer_, kFormat, SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
  if (frame_ == nullptr) return false;
  SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
  pixels_.assign(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0);
  how_ = "gpu (" + name + ")";
  return true;
}

Picture::~Picture() {
  // On a dead X connection, SDL would wait for ever for the window's end.
  if (display_lost()) return;
  if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  if (frame_ != nullptr) SDL_DestroyTexture(frame_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

bool Picture::show(const Frame& frame, Rows may_differ) {
  if (renderer_ == nullptr) return draw_on_cpu(frame.pixels, false, may_differ);
  if (have_frame_ && frame.pixels == pixels_) return false;
  std::copy(frame.pixels.begin(), frame.pixels.end(), pixels_.begin());
  have_frame_ = true;
  SDL_UpdateTexture(frame_, nullptr, pixels_.data(), kFrameWidth * static_cast<int>(sizeof(uint32_t)));
  draw();
  return true;
}

void Picture::redraw() {
  if (renderer_ == nullptr) {
    draw_on_cpu(scaler_.frame(), true);
    return;
  }
  // Some renderers lose their textures' contents with the device.
  SDL_UpdateTexture(frame_, nullptr, pixels_.data(), kFrameWidth * static_cast<int>(sizeof(uint32_t)));
  draw();
}

bool Picture::fullscreen() const {
  return manual_fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Full screen is the window manager's to give. Without one (a bare X
// server, a kiosk) SDL's request goes unanswered and the window stays as it
// was: then it is done by hand, the window moved over the whole screen (no
// window manager, no frame to hide).
// Either way the window's place and size before are put back exactly after.
void Picture::toggle_fullscreen() {
  if (!fullscreen()) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect screen{};
    SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &screen);
    if (window_manager_present(window_)) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
      SDL_RaiseWindow(window_);
      manual_fullscreen_ = true;
    }
  } else {
    if (manual_fullscreen_) manual_fullscreen_ = false;
    else SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  draw();
}

void Picture::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Picture::hide() { SDL_HideWindow(window_); }

SDL_Texture* Picture::enlarged_texture(int factor_x, int factor_y) {
  if (enlarged_ != nullptr && enlarged_x_ == factor_x && enlarged_y_ == factor_y) return enlarged_;
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  const int access = render_targets_ ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STREAMING;
  enlarged_ = SDL_CreateTexture(renderer_, kFormat, access, kFrameWidth * factor_x, kFrameHeight * factor_y);
  if (enlarged_ == nullptr) return nullptr;
  SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  enlarged_x_ = factor_x;
  enlarged_y_ = factor_y;
  return enlarged_;
}

void Picture::enlarge_on_cpu(int factor_x, int factor_y) {
  const auto width = static_cast<size_t>(kFrameWidth * factor_x);
  cpu_enlarged_.resize(width * static_cast<size_t>(kFrameHeight * factor_y));
  for (int y = 0; y < kFrameHeight; ++y) {
    uint32_t* row = cpu_enlarged_.data() + static_cast<size_t>(y * factor_y) * width;
    const uint32_t* source = pixels_.data() + static_cast<size_t>(y) * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) std::fill_n(row + x * factor_x, factor_x, source[x]);
    for (int k = 1; k < factor_y; ++k) std::copy_n(row, width, row + static_cast<size_t>(k) * width);
  }
  SDL_UpdateTexture(enlarged_, nullptr, cpu_enlarged_.data(), static_cast<int>(width * sizeof(uint32_t)));
}

bool Picture::draw_on_cpu(const std::vector<uint32_t>& frame, bool whole, Rows may_differ) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  const Size size{surface->w, surface->h};
  if (!(scaler_.size() == size)) scaler_.resize(size);
  Rect changed = scaler_.update(frame, may_differ);
  if (whole) changed = {0, 0, size.width, size.height};
  if (changed.empty()) return false;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const auto stride = static_cast<size_t>(size.width);
  const uint32_t* from = scaler_.pixels().data() + static_cast<size_t>(changed.y) * stride + changed.x;
  auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(changed.y) * surface->pitch +
             static_cast<size_t>(changed.x) * surface->format->BytesPerPixel;
  SDL_ConvertPixels(changed.width, changed.height, kFormat, from, static_cast<int>(stride * sizeof(uint32_t)),
                    surface->format->format, to, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_Rect rects[2] = {{changed.x, changed.y, changed.width, changed.height}, {}};
  int count = 1;
  if (!overlay_.empty()) {
    // The picture under the overlay may have been drawn anew: blend it again
    // (only what lies within the window: X refuses updates beyond it).
    overlay_on_cpu(surface);
    const int width = std::min(overlay_.width, size.width - overlay_.x);
    const int height = std::min(overlay_.height, size.height - overlay_.y);
    if (width > 0 && height > 0) rects[count++] = {overlay_.x, overlay_.y, width, height};
  }
  SDL_UpdateWindowSurfaceRects(window_, rects, count);
  return true;
}

void Picture::overlay_on_cpu(SDL_Surface* surface) {
  const Size size = scaler_.size();
  const int width = std::min(overlay_.width, size.width - overlay_.x);
  const int height = std::min(overlay_.height, size.height - overlay_.y);
  if (width <= 0 || height <= 0) return;
  blended_.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint32_t* under = scaler_.pixels().data() + static_cast<size_t>(overlay_.y + y) * size.width + overlay_.x;
    const uint32_t* over = overlay_.pixels.data() + static_cast<size_t>(y) * overlay_.width;
    uint32_t* out = blended_.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const uint32_t a = over[x] >> 24, keep = 255 - a;
      uint32_t pixel = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (((over[x] >> shift) & 0xFF) * a + ((under[x] >> shift) & 0xFF) * keep) / 255;
        pixel |= c << shift;
      }
      out[x] = pixel;
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(overlay_.y) * surface->pitch +
             static_cast<size_t>(overlay_.x) * surface->format->BytesPerPixel;
  SDL_ConvertPixels(width, height, kFormat, blended_.data(), width * static_cast<int>(sizeof(uint32_t)),
                    surface->format->format, to, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void Picture::set_overlay(OverlayImage overlay) {
  overlay_ = std::move(overlay);
  overlay_stale_ = true;
  redraw();
}

Size Picture::output_size() const {
  int width = 0, height = 0;
  if (renderer_ != nullptr) SDL_GetRendererOutputSize(renderer_, &width, &height);
  else SDL_GetWindowSizeInPixels(window_, &width, &height);
  return {width, height};
}

void Picture::draw() {
  if (renderer_ == nullptr) {
    draw_on_cpu(scaler_.frame(), true);
    return;
  }
  int out_width = 0, out_height = 0;
  SDL_GetRendererOutputSize(renderer_, &out_width, &out_height);
  const Layout layout = fit_picture({out_width, out_height});
  const SDL_Rect place{layout.x, layout.y, layout.width, layout.height};

  SDL_Texture* source = frame_;
  if (have_frame_ && layout.width > 0 && !layout.exact()) {
    // Whole factors, as large as the renderer's textures allow.
    const int fx = max_texture_width_ > 0 ? std::min(layout.prescale_x, max_texture_width_ / kFrameWidth)
                                          : layout.prescale_x;
    const int fy = max_texture_height_ > 0 ? std::min(layout.prescale_y, max_texture_height_ / kFrameHeight)
                                           : layout.prescale_y;
    if (SDL_Texture* enlarged = enlarged_texture(std::max(fx, 1), std::max(fy, 1))) {
      if (render_targets_) {
        SDL_SetRenderTarget(renderer_, enlarged);
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
      } else {
        enlarge_on_cpu(enlarged_x_, enlarged_y_);
      }
      source = enlarged;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_frame_ && layout.width > 0) SDL_RenderCopy(renderer_, source, nullptr, &place);
  if (overlay_stale_) {
    if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
    overlay_texture_ = nullptr;
    overlay_stale_ = false;
    if (!overlay_.empty()) {
      overlay_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                           overlay_.width, overlay_.height);
      if (overlay_texture_ != nullptr) {
        SDL_UpdateTexture(overlay_texture_, nullptr, overlay_.pixels.data(),
                          overlay_.width * static_cast<int>(sizeof(uint32_t)));
        SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay_texture_, SDL_ScaleModeNearest);
      }
    }
  }
  if (overlay_texture_ != nullptr) {
    const SDL_Rect at{overlay_.x, overlay_.y, overlay_.width, overlay_.height};
    SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &at);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace cga::window
