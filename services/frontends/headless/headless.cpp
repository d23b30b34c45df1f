// The headless front-end: no picture, no sound, no keys of its own, and no
// sleeping. Machine time runs as fast as the processor allows; the key
// script and the dumps are everything.
#include <optional>

#include "runner/frontend.h"
#include "runner/stop_signals.h"

namespace cga {

namespace {

class HeadlessFrontend : public Frontend {
 public:
  explicit HeadlessFrontend(const Options& options) {
    // A recording (of the picture or of the keys) is ended cleanly on a
    // signal, as in the window.
    if (!options.record.empty() || !options.record_keys.empty()) signals_.emplace();
  }

  uint64_t on_time(Machine& machine) override {
    if (!signals_) return Machine::kNever;
    if (signals_->pending() != 0) throw RunStopped{RunStopped::Reason::signal, signals_->pending()};
    return Machine::frame_start(machine.frame_count() + 1);  // looked at once a frame
  }

 private:
  std::optional<StopSignals> signals_;
};

}  // namespace

std::unique_ptr<Frontend> make_headless_frontend(const Options& options) {
  return std::make_unique<HeadlessFrontend>(options);
}

}  // namespace cga
