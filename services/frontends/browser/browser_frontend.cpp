// SPDX-License-Identifier: GPL-2.0-or-later
// The browser front-end: the machine's frames on the page's canvas, its
// speaker through Web Audio, the browser's keyboard as the PC's, and machine
// time kept in step with the wall clock by sleeping at frame boundaries.
//
// The program runs on the page's only thread. Its code is unchanged: where a
// native front-end sleeps, this one calls emscripten_sleep, which (built
// with ASYNCIFY) unwinds the program's stack back to the browser, lets it
// paint and deliver events, and rewinds it when the time is up. Events
// arrive meanwhile through html5.h callbacks and wait here for the next
// frame. The page's own script (web/page.js, `Module.cgaPage`) owns the
// canvas's place, the audio context and the buttons; the calls between the
// two are the EM_JS functions below and the exported `cga_browser_*`.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/sharp_scale.h"
#include "frontends/browser/keys.h"
#include "runner/dumps.h"
#include "runner/frontend.h"
#include "runner/key_recorder.h"
#include "runner/runner.h"
#include "runner/wall_clock.h"

// --- the page's side

EM_JS(int, cga_js_in_page, (), { return typeof document !== 'undefined' && !!Module.cgaPage; });
EM_JS(void, cga_js_attach, (void* frontend), { Module.cgaPage.attach(Module, frontend); });
EM_JS(void, cga_js_canvas_size, (int* width, int* height, int* cleared), {
  const size = Module.cgaPage.canvasSize();
  HEAP32[width >> 2] = size[0];
  HEAP32[height >> 2] = size[1];
  HEAP32[cleared >> 2] = size[2];
});
EM_JS(void, cga_js_put_pixels, (const void* rgba, int x, int y, int width, int height), {
  Module.cgaPage.putPixels(HEAPU8.subarray(rgba, rgba + width * height * 4), x, y, width, height);
});
EM_JS(void, cga_js_first_frame, (), { Module.cgaPage.firstFrame(); });
EM_JS(void, cga_js_tone, (double start_s, double length_s, double hertz, double wall_start_s, double wall_length_s), {
  Module.cgaPage.tone(start_s, length_s, hertz, wall_start_s, wall_length_s);
});
EM_JS(void, cga_js_screenshot, (const void* rgba, int width, int height), {
  Module.cgaPage.saveScreenshot(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, cga_js_hidden, (), { return document.hidden ? 1 : 0; });
// Whether a key goes to the program: the page's screen has the focus.
EM_JS(int, cga_js_keys_to_program, (), { return Module.cgaPage.keysToProgram() ? 1 : 0; });
EM_JS(void, cga_js_fullscreen, (), { Module.cgaPage.toggleFullscreen(); });
EM_JS(void, cga_js_sync_files, (), { Module.cgaPage.syncFiles(); });
EM_JS(void, cga_js_ended, (int status, const char* report), {
  Module.cgaPage.ended(status, UTF8ToString(report));
});

namespace cga {

namespace browser {
namespace {

using Clock = WallClock::Clock;

// While the machine is behind, the page is still given its turn this often,
// so that it paints and takes events during a long computation.
constexpr auto kMaxBusy = std::chrono::milliseconds(30);
// The screenshot: 4:3, twice the frame's width.
constexpr int kShotWidth = 1408;
constexpr int kShotHeight = 1152;

double seconds_since_epoch_of(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A rectangle of 0xRRGGBB pixels (`stride` a row) as the canvas's RGBA bytes.
void to_rgba(const std::vector<uint32_t>& pixels, int stride, const Rect& r, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(r.width) * r.height * 4);
  size_t i = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const uint32_t* row = pixels.data() + static_cast<size_t>(y) * stride + r.x;
    for (int x = 0; x < r.width; ++x) {
      const uint32_t p = row[x];
      out[i++] = static_cast<uint8_t>(p >> 16);
      out[i++] = static_cast<uint8_t>(p >> 8);
      out[i++] = static_cast<uint8_t>(p);
      out[i++] = 255;
    }
  }
}

// The keys of the page's run, kept as a key script from its first moment,
// for the page's button that downloads them.
class PageKeys final : public KeyListener {
 public:
  explicit PageKeys(std::string run_options) : run_options_(std::move(run_options)) {}
  void on_key(uint64_t us, KeyCode key) override { lines_ += text_.key(us, key); }
  void end(const KeysEnd& end) { end_ = text_.end(end); }
  // The script so far: with the run still going, it stops at `now_us`,
  // where the page stood when it was asked.
  std::string script(const std::string& program, uint64_t now_us) const {
    std::string out = key_script_header(program, kProgramsVersion, run_options_) + lines_;
    if (end_) return out + *end_;
    KeyScriptText last = text_;
    return out + last.end({now_us, true, "downloaded from the page"});
  }

 private:
  std::string run_options_;
  KeyScriptText text_;
  std::string lines_;
  std::optional<std::string> end_;
};

class BrowserFrontend final : public Frontend, public ToneListener {
 public:
  explicit BrowserFrontend(const Options& options) : keys_(run_options_words(options)) {
    clock_.speed = options.speed;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, &BrowserFrontend::on_keydown);
    cga_js_attach(this);
  }

  ~BrowserFrontend() override { emscripten_html5_remove_all_event_listeners(); }

  uint64_t on_time(Machine& machine) override {
    if (!clock_.started) start(machine);
    // The page starts another run (a key script to replay): this one ends
    // at once, as a window's close ends it.
    if (stopping_) throw RunStopped{RunStopped::Reason::closed};
    const uint64_t frame = machine.frame_count();
    if (frame == handled_frame_) return machine.now_us();
    handled_frame_ = frame;
    deliver_keys(machine);
    show_frame(machine, frame);
    // The page copies the files (PLONT.DAT) to the browser's storage when
    // they have changed.
    cga_js_sync_files();
    keep_pace(machine);
    return machine.now_us();
  }

  void at_end(Machine& machine, const RunEnd& end) override {
    if (!clock_.started) start(machine);
    struct Forget {
      const Machine*& machine;
      ~Forget() { machine = nullptr; }  // the run is over: the machine goes
    } forget{machine_};
    machine.speaker().remove_listener(this);
    end_us_ = machine.now_us();
    keys_.end(keys_end(machine.now_us(), end.exit_status == kExitClosed ? &kClosed : nullptr));
    cga_js_sync_files();
    cga_js_ended(end.exit_status, end.report.c_str());
    // The last screen stays, blinking in time, until the page starts the
    // program again.
    ended_ = true;
    while (!dismissed_) {
      const double now_us = std::max(clock_.machine_now(), 0.0);
      const uint64_t frame = std::max(Machine::frame_at(static_cast<uint64_t>(now_us)), machine.frame_count());
      if (!cga_js_hidden()) show_frame(machine, frame);
      const double next_phase_us =
          static_cast<double>((frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames) * Machine::kFrameMicroseconds;
      sleep_ms(std::clamp((next_phase_us - now_us) / clock_.speed / 1000.0, 5.0, 200.0));
    }
  }

  void on_tone(const Tone& tone) override {
    // The wall moment (the page's performance clock) at which the machine
    // reaches the tone: machine time runs `speed` times the wall clock from
    // the anchor.
    const double wall_start =
        seconds_since_epoch_of(clock_.wall_anchor) +
        (static_cast<double>(tone.start_us) - clock_.machine_anchor_us) / clock_.speed / 1e6;
    cga_js_tone(static_cast<double>(tone.start_us) / 1e6, static_cast<double>(tone.length_us) / 1e6, tone.hertz,
                wall_start, static_cast<double>(tone.length_us) / clock_.speed / 1e6);
  }

  // --- from the page
  void type_text(const std::string& utf8) {
    if (ended_) return;
    for (const KeyCode& key : text_keys(utf8)) pasted_.push_back(key);
  }
  void press(const char* code, const char* key, Modifiers held) { take(key_press(code, key, held)); }
  void dismiss() { dismissed_ = true; }
  void stop() { stopping_ = true; }
  KeyListener* key_listener() override { return &keys_; }
  // The run's keys so far, as a key script that replays it natively.
  const char* keys(const char* program) {
    text_ = keys_.script(program, machine_ ? machine_->now_us() : end_us_);
    return text_.c_str();
  }
  // The screen's text, UTF-8, a line a row (what --dump-text writes): for
  // the page's tests and anyone who wants the text of a screen.
  const char* screen() {
    text_ = machine_ ? screen_text(*machine_) : std::string();
    return text_.c_str();
  }
  // The frame shown, at the screenshot's size, to the page to save.
  void screenshot() {
    SharpScaler scaler;
    scaler.resize({kShotWidth, kShotHeight});
    scaler.update(shown_.pixels);
    std::vector<uint8_t> rgba;
    to_rgba(scaler.pixels(), kShotWidth, {0, 0, kShotWidth, kShotHeight}, rgba);
    cga_js_screenshot(rgba.data(), kShotWidth, kShotHeight);
  }

 private:
  static EM_BOOL on_keydown(int, const EmscriptenKeyboardEvent* event, void* self) {
    auto* frontend = static_cast<BrowserFrontend*>(self);
    // Elsewhere on the page the browser's own use of the key stands (Tab
    // moves the focus, Enter presses a button).
    if (!cga_js_keys_to_program()) return EM_FALSE;
    const Modifiers held{event->shiftKey != 0, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0};
    const KeyPress press = key_press(event->code, event->key, held);
    if (press.kind == KeyPress::Kind::fullscreen && event->repeat) return EM_TRUE;
    return frontend->take(press) ? EM_TRUE : EM_FALSE;
  }

  // Returns whether the browser's own use of the key is to be prevented.
  bool take(const KeyPress& press) {
    if (press.kind == KeyPress::Kind::fullscreen) cga_js_fullscreen();
    if (press.kind == KeyPress::Kind::key && !ended_) {
      // Behind a paste still being typed, a key waits its turn.
      if (pasted_.empty()) typed_.push_back(press.code);
      else pasted_.push_back(press.code);
    }
    // Ctrl+Shift+V: the browser's paste event follows, and brings the text.
    return press.taken();
  }

  void start(Machine& machine) {
    machine_ = &machine;
    machine.speaker().add_listener(this);
    show_frame(machine, machine.frame_count());
    clock_.anchor(machine.now_us());
    last_yield_ = Clock::now();
  }

  void deliver_keys(Machine& machine) {
    for (const KeyCode& key : typed_) machine.press_key(key);
    typed_.clear();
    if (pasted_.empty() || machine.now_us() < next_paste_us_) return;
    if (machine.keyboard().size() >= Keyboard::kBufferCapacity) return;
    machine.press_key(pasted_.front());
    pasted_.pop_front();
    next_paste_us_ = machine.now_us() + kPasteGapUs;
  }

  // Sleeps until the wall clock reaches the start of the machine's current
  // frame, so that machine time is never more than about a frame ahead;
  // stands still while the page is hidden.
  void keep_pace(Machine& machine) {
    const auto due = static_cast<double>(Machine::frame_start(machine.frame_count()));
    for (;;) {
      if (cga_js_hidden()) pause_while_hidden(machine);
      const auto now = Clock::now();
      const double ahead_ms = (due - clock_.machine_at(now)) / clock_.speed / 1000.0;
      if (ahead_ms < 1.0) {
        if (clock_.ahead_us(machine.now_us(), now) < -WallClock::kMaxLagUs) clock_.anchor(machine.now_us());
        if (now - last_yield_ > kMaxBusy) sleep_ms(0);
        return;
      }
      sleep_ms(ahead_ms);
      deliver_keys(machine);
    }
  }

  void pause_while_hidden(Machine& machine) {
    cga_js_sync_files();
    while (cga_js_hidden()) sleep_ms(100);
    // Machine time goes on from where it stood.
    clock_.anchor(machine.now_us());
  }

  void sleep_ms(double ms) {
    emscripten_sleep(static_cast<unsigned>(std::max(ms, 0.0)));
    last_yield_ = Clock::now();
  }

  // Draws frame `frame` where it differs from what the canvas shows. A
  // canvas given a size is cleared, even when two layouts in one frame end
  // at the size it had: the page says so, and it is drawn whole again.
  void show_frame(const Machine& machine, uint64_t frame) {
    int width = 0, height = 0, cleared = 0;
    cga_js_canvas_size(&width, &height, &cleared);
    const bool resized = cleared != 0 || width != scaler_.size().width || height != scaler_.size().height;
    if (resized) scaler_.resize({width, height});
    const uint64_t phase = frame / kCursorBlinkFrames;
    if (!resized && frames_shown_ > 0 && phase == shown_phase_ && same_picture(machine.video(), shown_video_)) return;
    render(machine.video(), frame, shown_);
    shown_video_ = machine.video();
    shown_phase_ = phase;
    const Rect changed = scaler_.update(shown_.pixels);
    if (!changed.empty()) {
      to_rgba(scaler_.pixels(), scaler_.size().width, changed, rgba_);
      cga_js_put_pixels(rgba_.data(), changed.x, changed.y, changed.width, changed.height);
    }
    if (frames_shown_++ == 0) cga_js_first_frame();
  }

  static constexpr RunStopped kClosed{RunStopped::Reason::closed};
  const Machine* machine_ = nullptr;
  std::string text_;
  PageKeys keys_;
  uint64_t end_us_ = 0;
  bool stopping_ = false;
  WallClock clock_;
  uint64_t handled_frame_ = ~0ull;
  std::deque<KeyCode> typed_;
  std::deque<KeyCode> pasted_;
  uint64_t next_paste_us_ = 0;
  Clock::time_point last_yield_{};
  bool ended_ = false;
  bool dismissed_ = false;

  SharpScaler scaler_;
  VideoAdapter shown_video_;
  Frame shown_;
  uint64_t shown_phase_ = 0;
  uint64_t frames_shown_ = 0;
  std::vector<uint8_t> rgba_;
};

}  // namespace
}  // namespace browser

bool browser_frontend_available() { return cga_js_in_page() != 0; }

std::unique_ptr<Frontend> make_browser_frontend(const Options& options) {
  if (!browser_frontend_available()) throw std::runtime_error("the browser front-end runs only in the site's pages");
  return std::make_unique<browser::BrowserFrontend>(options);
}

}  // namespace cga

// --- called by the page, with the pointer it was given by `attach`
extern "C" {

EMSCRIPTEN_KEEPALIVE void cga_browser_type(void* frontend, const char* utf8) {
  static_cast<cga::browser::BrowserFrontend*>(frontend)->type_text(utf8);
}

EMSCRIPTEN_KEEPALIVE void cga_browser_press(void* frontend, const char* code, const char* key, int shift, int ctrl,
                                            int alt) {
  static_cast<cga::browser::BrowserFrontend*>(frontend)->press(code, key, {shift != 0, ctrl != 0, alt != 0, false});
}

EMSCRIPTEN_KEEPALIVE void cga_browser_dismiss(void* frontend) {
  static_cast<cga::browser::BrowserFrontend*>(frontend)->dismiss();
}

EMSCRIPTEN_KEEPALIVE const char* cga_browser_screen_text(void* frontend) {
  return static_cast<cga::browser::BrowserFrontend*>(frontend)->screen();
}

EMSCRIPTEN_KEEPALIVE const char* cga_browser_keys(void* frontend, const char* program) {
  return static_cast<cga::browser::BrowserFrontend*>(frontend)->keys(program);
}

EMSCRIPTEN_KEEPALIVE void cga_browser_stop(void* frontend) {
  static_cast<cga::browser::BrowserFrontend*>(frontend)->stop();
}

EMSCRIPTEN_KEEPALIVE void cga_browser_screenshot(void* frontend) {
  static_cast<cga::browser::BrowserFrontend*>(frontend)->screenshot();
}
}
