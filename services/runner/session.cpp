#include "runner/session.h"

#include <cmath>

#include "display/display.h"
#include "recording/recorder.h"

namespace cga {

Session::Session(Frontend& frontend, std::vector<ScriptCommand> script, std::optional<double> run_for,
                 std::string out_dir, const Runtime& runtime)
    : frontend_(frontend), script_(std::move(script)), out_dir_(std::move(out_dir)), runtime_(runtime) {
  if (run_for) stop_us_ = static_cast<uint64_t>(std::llround(*run_for * 1e6));
}

void Session::on_time(Machine& machine) {
  play_script(machine);
  if (recorder_ != nullptr) recorder_->on_time(machine);
  frontend_.on_time(machine);
  if (stop_us_ && machine.now_us() >= *stop_us_) throw RunStopped{RunStopped::Reason::run_for};
}

bool Session::waiting_for_text() const {
  return next_ < script_.size() && script_[next_].kind == ScriptCommand::Kind::wait_text;
}

bool Session::text_shown(const Machine& machine, const std::string& text) {
  // The screen is looked at once a frame, as a person would see it.
  const uint64_t frame = machine.frame_count();
  if (frame == last_text_frame_) return false;
  last_text_frame_ = frame;
  for (const std::string& row : screen_rows(machine.video()))
    if (row.find(text) != std::string::npos) return true;
  return false;
}

void Session::play_script(Machine& machine) {
  while (next_ < script_.size() && machine.now_us() >= due_us_) {
    const ScriptCommand& command = script_[next_];
    switch (command.kind) {
      case ScriptCommand::Kind::wait:
        due_us_ = machine.now_us() + static_cast<uint64_t>(std::llround(command.seconds * 1e6));
        break;
      case ScriptCommand::Kind::wait_text:
        if (!text_shown(machine, command.text)) return;
        break;
      case ScriptCommand::Kind::key:
        machine.press_key(command.key);
        break;
      case ScriptCommand::Kind::snap:
        write_snapshot(out_dir_, command.text, machine, runtime_, status_);
        break;
    }
    ++next_;
  }
}

}  // namespace cga
