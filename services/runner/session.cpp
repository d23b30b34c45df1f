#include "runner/session.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"
#ifdef CGA_HAVE_RECORDING
#include "recording/recorder.h"
#endif

namespace cga {

Session::Session(Frontend& frontend, std::vector<ScriptCommand> script, std::optional<double> run_for,
                 std::string out_dir, const Runtime& runtime)
    : frontend_(frontend), script_(std::move(script)), out_dir_(std::move(out_dir)), runtime_(runtime) {
  if (run_for) stop_us_ = static_cast<uint64_t>(std::llround(*run_for * 1e6));
}

uint64_t Session::on_time(Machine& machine) {
  uint64_t wake = play_script(machine);
#ifdef CGA_HAVE_RECORDING
  if (recorder_ != nullptr) wake = std::min(wake, recorder_->on_time(machine));
#endif
  wake = std::min(wake, frontend_.on_time(machine));
  if (stop_us_) {
    if (machine.now_us() >= *stop_us_) throw RunStopped{RunStopped::Reason::run_for};
    wake = std::min(wake, *stop_us_);
  }
  return wake;
}

bool Session::waiting_for_text() const {
  return next_ < script_.size() && script_[next_].kind == ScriptCommand::Kind::wait_text;
}

bool Session::text_shown(const Machine& machine, const std::string& text) {
  // The screen is looked at once a frame, as a person would see it. A
  // wait-text looks at the whole screen first, and then only at the rows
  // whose text changed since its last look: a row it has seen without the
  // text cannot have it now.
  const uint64_t frame = machine.frame_count();
  if (frame == last_text_frame_) return false;
  last_text_frame_ = frame;
  const bool first_look = looked_for_ != next_;
  looked_for_ = next_;
  if (!screen_.update(machine.video()) && !first_look) return false;
  for (int row = 0; row < screen_.rows(); ++row) {
    if (!first_look && !screen_.row_changed(row)) continue;
    if (screen_.row(row).find(text) != std::string_view::npos) return true;
  }
  return false;
}

uint64_t Session::play_script(Machine& machine) {
  while (next_ < script_.size() && machine.now_us() >= due_us_) {
    const ScriptCommand& command = script_[next_];
    switch (command.kind) {
      case ScriptCommand::Kind::wait:
        due_us_ = machine.now_us() + static_cast<uint64_t>(std::llround(command.seconds * 1e6));
        break;
      case ScriptCommand::Kind::wait_text:
        if (!text_shown(machine, command.text)) {
          // Nothing to do until the next frame: the moments in between
          // cost one comparison each.
          due_us_ = Machine::frame_start(machine.frame_count() + 1);
          return due_us_;
        }
        break;
      case ScriptCommand::Kind::key:
        machine.press_key(command.key);
        break;
      case ScriptCommand::Kind::snap:
        // A snapshot that cannot be written is no fault of the program's:
        // the run goes on, later snapshots are still taken, and the run
        // fails at its end (reported then, after the front-end has closed).
        try {
          write_snapshot(out_dir_, command.text, machine, runtime_, status_);
        } catch (const std::exception& e) {
          output_failures_.push_back(e.what());
        }
        break;
    }
    ++next_;
  }
  return next_ < script_.size() ? due_us_ : Machine::kNever;
}

}  // namespace cga
