// SPDX-License-Identifier: GPL-2.0-or-later
// The window front-end: the machine's frames in a window, its speaker through
// SDL audio, the desktop's keyboard as the PC's, and machine time kept in
// step with the wall clock by sleeping while it is ahead.
//
// Everything but the audio callback runs on the program's own thread, inside
// `on_time`: SDL's events are read there, frames are shown there, and the
// sleeping happens there, so a program waiting at a prompt costs almost
// nothing.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <stdexcept>

#include "display/display.h"
#include "frontends/window/blinking.h"
#include "frontends/window/event_watch.h"
#include "frontends/window/host_controls.h"
#include "frontends/window/keyboard_layout.h"
#include "frontends/window/keys.h"
#include "frontends/window/keys_key.h"
#include "frontends/window/layout.h"
#include "frontends/window/overlay.h"
#include "frontends/window/picture.h"
#include "frontends/window/recording_key.h"
#include "frontends/window/screenshot.h"
#include "frontends/audio/sound.h"
#include "runner/wall_clock.h"
#include "runner/dumps.h"
#include "runner/frontend.h"
#include "runner/host_keys.h"
#include "runner/runner.h"
#include "frontends/window/window_manager.h"
#include "runner/stop_signals.h"

namespace cga {

namespace window {
namespace {

using audio::Sound;

// Frames closer together than this on the wall clock (at --speed above 1)
// are not all shown.
constexpr auto kMinFrameGap = std::chrono::milliseconds(10);
// The longest single sleep: events are looked at after each. A sleep that
// the desktop's events end at once may be longer (two frames at rest).
constexpr double kMaxSleepUs = 20000;
constexpr double kMaxWatchedSleepUs = 50000;
// How far machine time may run ahead of the wall clock while a key's
// answer is awaited: three frames.
constexpr double kAnswerLeadUs = 50000;

bool is_modifier(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

// SDL's video, with the process's signals left to us.
class SdlVideo {
 public:
  explicit SdlVideo(const std::string& name) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The programs mostly wait at prompts: let the screen saver come.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, name.c_str());
    // On X alone, go straight to it: trying Wayland first only prints noise.
    if (SDL_getenv("WAYLAND_DISPLAY") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    // Without a reachable display SDL falls back to drivers that show
    // nothing; a window no one can see is no window, unless asked for.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
      SDL_Quit();
      throw std::runtime_error("cannot open a window: no display can be reached");
    }
  }
  ~SdlVideo() {
    // On a dead X connection nothing more is asked of it: the process ends.
    if (!display_lost()) SDL_Quit();
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

Size desktop_size() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) return {usable.w, usable.h};
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return {mode.w, mode.h};
  return {};
}

// The window's first size; a --scale too large for the desktop is reduced
// to fit, one below the smallest window raised to it, each with one line
// saying so.
Size window_size(const Options& options, const std::string& name) {
  const Size desktop = desktop_size();
  const Size wanted = initial_window_size(options.scale, desktop);
  if (options.scale && *options.scale * kShapeWidth < kSmallestWindow.width)
    std::cerr << name << ": --scale " << *options.scale << " is below the smallest window: the window is "
              << wanted.width << "x" << wanted.height << "\n";
  const Size fitted = fit_on_desktop(wanted, desktop);
  if (!(fitted == wanted) && options.scale)
    std::cerr << name << ": --scale " << *options.scale << " is larger than the desktop (" << desktop.width << "x"
              << desktop.height << "): the window is " << fitted.width << "x" << fitted.height << "\n";
  return fitted;
}

// Sleeps, returning early for a signal. The front-end sleeps itself and then
// reads SDL's events, rather than waiting in SDL_WaitEventTimeout: that
// wakes itself through a second X connection, and a wake-up sent just before
// the window is destroyed can reach the X server after it, an X error that
// ends the process. Waking early for an event would gain nothing anyway: the
// machine stands still while the front-end sleeps, so a key typed meanwhile
// is seen when it goes on.
void sleep_us(double us) {
  if (us <= 0) return;
  const auto whole = static_cast<long long>(us);
  timespec t{static_cast<time_t>(whole / 1000000), static_cast<long>((whole % 1000000) * 1000)};
  nanosleep(&t, nullptr);
}

// The wall clock's time of day, for the figures of CGA_WINDOW_STATS.
double epoch_seconds() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class WindowFrontend final : public Frontend {
 public:
  WindowFrontend(const Options& options, const std::string& title)
      : options_(options),
        title_(title),
        name_(command_name(title)),
        video_(name_),
        picture_(title, window_size(options, name_)),
        sound_(options.mute ? nullptr : Sound::open(name_)),
        controls_(options.speed, options.mute),
        stats_(std::getenv("CGA_WINDOW_STATS") != nullptr) {
    clock_.speed = options.speed;
    SDL_StartTextInput();
    mark_recording();
    watch_display(picture_.window());
  }

  ~WindowFrontend() override {
    if (stats_)
      std::fprintf(stderr,
                   "%s: window: first frame at %.6f (epoch seconds); %llu frames made, %llu shown; drawn by %s\n",
                   name_.c_str(), first_frame_epoch_, static_cast<unsigned long long>(frames_.rendered()),
                   static_cast<unsigned long long>(frames_shown_), picture_.how().c_str());
  }

  uint64_t on_time(Machine& machine) override {
    if (!clock_.started) {
      // The first picture can take a while (a renderer's first use): the
      // clock starts when it is up, not behind from the first moment.
      show_frame(machine, machine.frame_count());
      anchor(machine.now_us());
    }
    stop_if_signalled();
    type_pasted(machine);
    // The rest once a machine frame: a program polling the keyboard calls
    // here many times a frame, and reading the desktop's events each time
    // was most of what a prompt cost.
    if (machine.frame_count() == paced_frame_) return machine.now_us();
    paced_frame_ = machine.frame_count();
    recording_.on_time(machine);
    if (sound_) {
      listen(machine);
      sound_->idle();
    }
    hold_while_paused(machine);
    if (answering_ && answer_now(machine)) return machine.now_us();
    // A picture that stands still, with no tone sounding and nothing to
    // type or record, is kept in pace every other frame: half the wake-ups
    // at a prompt. The blink phases turn on even frames, so no picture is
    // shown any later; a key ends the wait at once (answer_now).
    if (machine.frame_count() % 2 == 1 && resting(machine)) return machine.now_us();
    // Events are read after the sleep, or now where there was none.
    if (!keep_pace(machine) && event_watch_.maybe_pending()) take_events(machine);
    show_frame(machine, machine.frame_count());
    return machine.now_us();
  }

  // A key was typed while the machine waited for the wall clock, which it
  // may lead by up to two frames at rest: waiting for the wall clock again
  // before the program's answer is shown would add those frames to the
  // answer. So the frames after a key are not waited for, and the first
  // that shows a change is shown at once; then the pace takes up again
  // (the machine is then ahead, and the next waits are longer). The lead
  // this may add is bounded: past kAnswerLeadUs the frames are paced as
  // before, answer or not. Returns whether this frame is done.
  bool answer_now(Machine& machine) {
    const bool changed = !looked_ || !(AdapterLook::of(machine.video()) == shown_look_);
    if (!changed && clock_.ahead_us(machine.now_us()) > kAnswerLeadUs) {
      answering_ = false;
      return false;
    }
    if (event_watch_.maybe_pending()) take_events(machine);
    if (changed) {
      answering_ = false;
      show_frame(machine, machine.frame_count());
    }
    return true;
  }

  bool resting(const Machine& machine) const {
    return looked_ && AdapterLook::of(machine.video()) == shown_look_ &&
           machine.speaker().busy_until() <= machine.now_us() && pasted_.empty() && !recording_.running() &&
           controls_.speed();
  }

  void at_end(Machine& machine, const RunEnd& end) override {
    // A recording of the key's ends with the program, whatever ended it.
    if (recording_.running()) std::cerr << name_ << ": " << recording_.finish(machine) << "\n";
    if (keys_key_.running()) std::cerr << name_ << ": " << keys_key_.finish(machine, end) << "\n";
    // --record's recording ends with the program too: nothing records now.
    recording_ends_ = true;
    mark_recording();
    if (!clock_.started) anchor(machine.now_us());
    if (sound_) listen(machine);
    // Stopped from outside (closed, a signal, --run-for): nothing more to show.
    if (end.exit_status == kExitClosed || end.exit_status == kExitRunFor || end.exit_status >= 128) return;
    try {
      if (!options_.exit_at_end) show_until_dismissed(machine);
      picture_.hide();
      play_out(machine);
    } catch (const RunStopped&) {
      // Closed or signalled while ending: end at once.
    }
  }

 private:
  void anchor(uint64_t machine_us) {
    clock_.anchor(machine_us);
    if (sound_) sound_->follow(clock_);
  }

  void stop_if_signalled() const {
    // The X connection killed under the window: as a close.
    if (display_lost()) throw RunStopped{RunStopped::Reason::closed};
    if (const int signal_number = signals_.pending(); signal_number != 0)
      throw RunStopped{RunStopped::Reason::signal, signal_number};
  }

  void take_events(Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, machine);
    // SDL sends a key's text straight after its press: none came.
    flush_pending_alt(machine);
    refresh_overlay();
  }

  // Sleeps until the wall clock reaches the start of the machine's current
  // frame, so that machine time is never more than about a frame ahead and
  // every frame is shown at its own moment. Returns whether it slept (and
  // read the events after). The sleep ends early once a frame for the
  // desktop's events, which are read then and after the rest of it; where
  // none came they are not read at all.
  bool keep_pace(Machine& machine) {
    const auto due = static_cast<double>(Machine::frame_start(machine.frame_count()));
    bool woken = false;
    for (bool slept = false;; slept = true) {
      if (!controls_.speed()) {
        // As fast as it goes: nothing to keep pace with. The clock follows
        // machine time now and then, so that the silent sound lets the
        // tones pass as they are made.
        if (WallClock::Clock::now() - clock_.wall_anchor > std::chrono::milliseconds(50)) anchor(machine.now_us());
        return slept;
      }
      hold_while_paused(machine);
      const auto now = WallClock::Clock::now();
      const double ahead = (due - clock_.machine_at(now)) / clock_.speed;
      if (ahead <= 0) {
        if (clock_.ahead_us(machine.now_us(), now) < -WallClock::kMaxLagUs) anchor(machine.now_us());
        return slept;
      }
      bool events = true;
      if (woken) {
        sleep_us(std::min(ahead, kMaxSleepUs));
      } else {
        events = woken = event_watch_.wait(std::min(ahead, kMaxWatchedSleepUs));
      }
      stop_if_signalled();
      if (events) take_events(machine);
      // The program answers a key now, not at the wall clock's frame.
      if (answering_ && controls_.speed()) return true;
    }
  }

  // Paused: machine time stands still, the picture stays (drawn again when
  // uncovered), the host keys still work; then the clock goes on from the
  // machine time where it stopped.
  void hold_while_paused(Machine& machine) {
    if (!controls_.paused()) return;
    while (controls_.paused()) {
      stop_if_signalled();
      refresh_overlay();
      sleep_us(kMaxSleepUs);
      take_events(machine);
    }
    anchor(machine.now_us());
  }

  // A host key: the run itself, never the program.
  void host(HostAction action, const SDL_KeyboardEvent& event, Machine& machine) {
    if (event.repeat && action != HostAction::faster && action != HostAction::slower) return;
    switch (action) {
      case HostAction::pause: say(controls_.toggle_pause()); break;
      case HostAction::fast_forward:
        controls_.hold_fast_forward(true);
        fast_forward_key_ = event.keysym.scancode;
        say("Fast forward");
        break;
      case HostAction::faster: say(controls_.faster()); break;
      case HostAction::slower: say(controls_.slower()); break;
      case HostAction::mute: say(controls_.toggle_mute()); break;
      case HostAction::copy_text:
        if (SDL_SetClipboardText(screen_text(machine).c_str()) == 0) say("Screen text copied");
        else say(std::string("Cannot copy: ") + SDL_GetError());
        break;
      case HostAction::paste: if (!ended_) paste(machine); break;
      case HostAction::fullscreen: picture_.toggle_fullscreen(); break;
      case HostAction::screenshot: screenshot(machine); break;
      case HostAction::help:
        overlay_.toggle_help("Keys of the window\n\n" + host_keys_text(""));
        refresh_overlay();
        break;
      case HostAction::record: record(machine); break;
      case HostAction::record_keys: record_keys(machine); break;
    }
    apply_controls(machine);
  }

  // The speed and sound that the host keys set, put in force.
  void apply_controls(Machine& machine) {
    // As fast as it goes there is nothing to keep pace with; when it ends,
    // or the speed changes, the clock starts afresh from the machine's time.
    const auto speed = controls_.speed();
    if (speed && (*speed != clock_.speed || unbounded_was_)) {
      clock_.speed = *speed;
      anchor(machine.now_us());
    }
    unbounded_was_ = !speed;
    const bool sound_on = controls_.sound_on();
    if (sound_on && !sound_ && !sound_tried_) {
      // Started with --mute: the device opens when first unmuted.
      sound_tried_ = true;
      sound_ = Sound::open(name_);
      if (sound_) sound_->follow(clock_);
    }
    if (sound_) sound_->set_silent(!sound_on);
  }

  // The recording mark over the picture, for as long as something records:
  // the key's recording, or --record's for the whole run.
  void mark_recording() {
    overlay_.set_recording(!recording_ends_ &&
                           (recording_.running() || keys_key_.running() || !options_.record.empty()));
  }

  void say(const std::string& message) {
    overlay_.message(message);
    refresh_overlay();
  }

  // Puts the overlay's present state on the window when it changed (a
  // message expired, the window's size changed).
  void refresh_overlay(bool force = false) {
    if (!overlay_.update() && !force) return;
    const Size size = picture_.output_size();
    picture_.set_overlay(overlay_.image(size.width, size.height));
  }

  // Shows the picture of frame `frame` if it differs from the one shown.
  void show_frame(const Machine& machine, uint64_t frame) {
    if (frame == checked_frame_) return;
    const auto now = WallClock::Clock::now();
    if (frames_shown_ > 0 && now - last_shown_ < kMinFrameGap) return;  // a later call shows it
    checked_frame_ = frame;
    // A frame is made only when the adapter's state changed (memory written,
    // a register set) or the blink phase of something shown did.
    const VideoAdapter& video = machine.video();
    const AdapterLook look = AdapterLook::of(video);
    const bool same_state = looked_ && look == shown_look_;
    if (!same_state) {
      looked_ = true;
      shown_look_ = look;
      blinking_ = what_blinks(video);
      frames_.forget();
    }
    const uint64_t phase = blink_phase(blinking_, frame);
    if (same_state && phase == shown_phase_) return;
    shown_phase_ = phase;
    const Frame& picture = frames_.at(video, frame, blinking_);
    if (!picture_.show(picture, frames_.changed_rows()) && frames_shown_ > 0) return;
    last_shown_ = now;
    if (frames_shown_++ == 0) first_frame_epoch_ = epoch_seconds();
  }

  void handle(const SDL_Event& event, Machine& machine) {
    switch (event.type) {
      case SDL_QUIT:
        throw RunStopped{RunStopped::Reason::closed};
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw RunStopped{RunStopped::Reason::closed};
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) refresh_overlay(true);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          picture_.redraw();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) end_fast_forward(machine);
        break;
      case SDL_KEYUP:
        if (controls_.fast_forward() && event.key.keysym.scancode == fast_forward_key_) end_fast_forward(machine);
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        picture_.redraw();
        break;
      case SDL_KEYDOWN:
        key_down(event.key, machine);
        break;
      case SDL_KEYMAPCHANGED:
        // Another layout (or group) in force: its right Alt may differ.
        right_alt_is_altgr_ = right_alt_is_altgr(picture_.window());
        break;
      case SDL_TEXTINPUT:
        if (pending_alt_) {
          // Right Alt's text: AltGr's character, or the key's own under Alt.
          const PendingAlt pending = *pending_alt_;
          pending_alt_.reset();
          if (!is_altgr_text(event.text.text, pending.sym)) {
            if (pending.code && !ended_) type(machine, *pending.code);
            break;
          }
        }
        if (text_follows_ && !ended_)
          for (const KeyCode& key : text_keys(event.text.text, typed_scan_)) type(machine, key);
        break;
      default:
        break;
    }
  }

  void key_down(const SDL_KeyboardEvent& event, Machine& machine) {
    flush_pending_alt(machine);
    const KeyPress press = key_press(event.keysym.sym, event.keysym.scancode, event.keysym.mod, right_alt_is_altgr_);
    text_follows_ = press.text_follows;
    typed_scan_ = pc_scan(event.keysym.scancode);
    if (press.kind == KeyPress::Kind::host) return host(press.host, event, machine);
    if (ended_) {
      if (!is_modifier(event.keysym.sym) && event.keysym.sym != SDLK_F11 && event.keysym.sym != SDLK_F12)
        dismissed_ = true;
      return;
    }
    if (press.altgr_or_alt) {
      // Decided by the text that SDL sends straight after, if any.
      pending_alt_ = PendingAlt{press.kind == KeyPress::Kind::key ? std::optional<KeyCode>(press.code) : std::nullopt,
                                event.keysym.sym};
      return;
    }
    if (press.kind == KeyPress::Kind::key) type(machine, press.code);
  }

  // A right-Alt press with no text after it: Alt.
  void flush_pending_alt(Machine& machine) {
    if (!pending_alt_) return;
    if (pending_alt_->code && !ended_) type(machine, *pending_alt_->code);
    pending_alt_.reset();
  }

  void end_fast_forward(Machine& machine) {
    if (!controls_.fast_forward()) return;
    controls_.hold_fast_forward(false);
    say(controls_.speed_message());
    apply_controls(machine);
  }

  // A key from the desktop; behind a paste still being typed, it waits its turn.
  void type(Machine& machine, KeyCode key) {
    if (pasted_.empty()) {
      machine.press_key(key);
      answering_ = true;
    } else {
      pasted_.push_back(key);
    }
  }

  void paste(Machine& machine) {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return;
    for (const KeyCode& key : paste_keys(text)) pasted_.push_back(key);
    SDL_free(text);
    type_pasted(machine);
  }

  void type_pasted(Machine& machine) {
    if (pasted_.empty() || machine.now_us() < next_paste_us_) return;
    if (machine.keyboard().size() >= Keyboard::kBufferCapacity) return;
    machine.press_key(pasted_.front());
    pasted_.pop_front();
    next_paste_us_ = machine.now_us() + kPasteGapUs;
  }

  // Ctrl+Shift+R: a recording starts, into the screenshots' folder, or the
  // one running ends.
  void record(Machine& machine) {
    if (!recording_.running()) {
      try {
        recording_ = RecordingKey(screenshot_folder(options_.out_dir, options_.out_dir_given), name_,
                                  options_.record_shape, options_.record_fps);
      } catch (const std::exception& e) {
        std::cerr << name_ << ": " << e.what() << "\n";
        say(e.what());
        return;
      }
    }
    const std::string message = recording_.toggle(machine);
    std::cerr << name_ << ": " << message << "\n";
    mark_recording();
    say(message);
  }

  // Ctrl+Shift+K: the run's keys, from its start, into the screenshots' folder.
  void record_keys(const Machine& machine) {
    std::string message;
    try {
      message = keys_key_.toggle(machine, screenshot_folder(options_.out_dir, options_.out_dir_given));
    } catch (const std::exception& e) {
      message = e.what();
    }
    std::cerr << name_ << ": " << message << "\n";
    mark_recording();
    say(message);
  }

  KeyListener* key_listener() override { return &keys_key_; }

  // The picture as the window shows it, at least 1408 x 1152, never the overlay.
  void screenshot(const Machine& machine) {
    try {
      const std::string folder = screenshot_folder(options_.out_dir, options_.out_dir_given);
      const Layout layout = fit_picture(picture_.output_size());
      const Frame frame = render(machine.video(), machine.frame_count());
      const std::string path = save_screenshot(folder, name_, frame, screenshot_size({layout.width, layout.height}));
      std::cerr << name_ << ": screenshot " << path << "\n";
      say("Screenshot saved: " + path);
    } catch (const std::exception& e) {
      std::cerr << name_ << ": " << e.what() << "\n";
      say(e.what());
    }
  }

  // The program has ended by itself: its last screen stays, blinking on in
  // time, until a key or a close.
  void show_until_dismissed(Machine& machine) {
    ended_ = true;
    picture_.set_title(title_ + " - ended");
    show_frame(machine, machine.frame_count());
    while (!dismissed_) {
      stop_if_signalled();
      const double now_us = clock_.machine_now();
      const uint64_t frame = std::max(Machine::frame_at(static_cast<uint64_t>(std::max(now_us, 0.0))),
                                      machine.frame_count());
      show_frame(machine, frame);
      if (sound_) {
        listen(machine);
        sound_->idle();
      }
      // Wake for the next blink phase.
      const double next_phase_us =
          static_cast<double>((frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames) * Machine::kFrameMicroseconds;
      sleep_us(std::clamp((next_phase_us - now_us) / clock_.speed, 1000.0, kMaxSleepUs));
      take_events(machine);
    }
  }

  // Lets the last tones finish, the window already gone.
  void play_out(const Machine& machine) {
    if (!sound_ || !controls_.sound_on()) return;
    uint64_t last_end = 0;
    last_end = machine.speaker().busy_until();
    // Should the device stop taking sound, give up a little after the end.
    const double give_up_us = static_cast<double>(last_end) + 500000.0 * clock_.speed;
    while (!sound_->played_past(last_end) && clock_.machine_now() < give_up_us) {
      stop_if_signalled();
      sleep_us(5000);
      SDL_Event event;
      while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) return;
    }
  }

  Options options_;
  std::string title_;
  std::string name_;
  // Before the window: a signal that comes once it shows (a test's, a
  // user's) ends the run cleanly, with its dumps, never by default.
  // Waits return early on a signal: the window's event waits are long.
  StopSignals signals_{StopSignals::Waits::interrupted};
  SdlVideo video_;
  Picture picture_;
  EventWatch event_watch_{picture_.window()};
  bool right_alt_is_altgr_ = right_alt_is_altgr(picture_.window());
  std::unique_ptr<Sound> sound_;
  // The sound hears the speaker's tones from the first moment on.
  void listen(Machine& machine) {
    if (listening_) return;
    machine.speaker().add_listener(sound_.get());
    listening_ = true;
  }
  bool listening_ = false;
  WallClock clock_;
  HostControls controls_;
  Overlay overlay_;
  RecordingKey recording_{"", ""};
  bool recording_ends_ = false;  // the program has ended, and every recording with it
  KeysKey keys_key_{name_, title_};
  bool unbounded_was_ = false;
  bool sound_tried_ = false;
  SDL_Scancode fast_forward_key_ = SDL_SCANCODE_UNKNOWN;
  struct PendingAlt {
    std::optional<KeyCode> code;
    SDL_Keycode sym;
  };
  std::optional<PendingAlt> pending_alt_;
  std::optional<uint8_t> typed_scan_;
  bool text_follows_ = true;
  std::deque<KeyCode> pasted_;
  uint64_t next_paste_us_ = 0;
  bool ended_ = false;
  bool dismissed_ = false;

  // What is shown.
  bool answering_ = false;  // a key typed, its answer not yet shown (answer_now)
  uint64_t paced_frame_ = ~0ull;
  uint64_t checked_frame_ = ~0ull;
  bool looked_ = false;
  AdapterLook shown_look_;
  Blinking blinking_ = Blinking::nothing;
  uint64_t shown_phase_ = 0;
  BlinkFrames frames_;
  WallClock::Clock::time_point last_shown_{};
  uint64_t frames_shown_ = 0;
  bool stats_ = false;
  double first_frame_epoch_ = 0;
};

}  // namespace
}  // namespace window

bool window_frontend_available() { return true; }

std::unique_ptr<Frontend> make_window_frontend(const Options& options, const std::string& title) {
  return std::make_unique<window::WindowFrontend>(options, title);
}

}  // namespace cga
