// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/session.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "machine/pc_keys.h"
#include "runner/stop_signals.h"

namespace cga {

Session::Session(Frontend& frontend, KeyScript script, std::optional<double> run_for,
                 std::string out_dir, const Runtime& runtime)
    : frontend_(frontend), script_(std::move(script)), out_dir_(std::move(out_dir)), runtime_(runtime) {
  if (run_for) stop_us_ = static_cast<uint64_t>(std::llround(*run_for * 1e6));
}

uint64_t Session::on_time(Machine& machine) {
  // A stop signal ends the run at its next moment whatever the front-end
  // (the terminal's and the window's hear of it themselves too) and
  // whatever the script waits for: the machine looks at the flag at every
  // frame start (Machine::set_stop_flag) and tells us then.
  if (const int signal_number = stop_signal_arrived(); signal_number != 0)
    throw RunStopped{RunStopped::Reason::signal, signal_number};
  uint64_t wake = play_script(machine);
  if (watcher_ != nullptr) wake = std::min(wake, watcher_->on_time(machine));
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

bool Session::text_shown(const Machine& machine, std::string_view text) {
  // A wait-text looks at the whole screen first, and then only at the rows
  // written since its last look: a row it has seen without the text cannot
  // have it now.
  last_text_us_ = machine.now_us();
  const bool first_look = looked_for_ != next_;
  looked_for_ = next_;
  waited_text_ = text;
  found_ = watch_.shows(machine.video(), text, !first_look);
  return found_;
}

bool Session::look(const Machine& machine) {
  // Only ever after text_shown for the same wait-text (play_script asks the
  // machine to look right after it): a look again, at its text, kept then
  // rather than unpacked from the script at each of the frames.
  last_text_us_ = machine.now_us();
  found_ = watch_.shows(machine.video(), waited_text_, true);
  return found_;
}

uint64_t Session::play_script(Machine& machine) {
  while (next_ < script_.size() && machine.now_us() >= due_us_) {
    const ScriptCommand command = script_[next_];
    switch (command.kind) {
      case ScriptCommand::Kind::wait:
        due_us_ = machine.now_us() + command.wait_us;
        break;
      case ScriptCommand::Kind::at:
        due_us_ = command.at_us;
        break;
      case ScriptCommand::Kind::stop:
        ++next_;
        throw RunStopped{RunStopped::Reason::run_for};
      case ScriptCommand::Kind::wait_text:
        // The screen is looked at once a frame, as a person would see it:
        // after a look in this frame (for the wait-text before), at the next.
        // The machine's look at this frame's start may have found it.
        if (last_text_us_ != Machine::kNever && machine.frame_count() == Machine::frame_at(last_text_us_)) {
          if (looked_for_ == next_ && found_) break;
          due_us_ = Machine::frame_start(Machine::frame_at(last_text_us_) + 1);
          return due_us_;
        }
        if (!text_shown(machine, command.text)) {
          // Nothing new to see until a frame that shows something new: the
          // machine looks then (`look`) and tells when it is there (or
          // sooner, for the front-end or --run-for).
          machine.tell_on_video_change(this);
          due_us_ = 0;
          return Machine::kNever;
        }
        break;
      case ScriptCommand::Kind::key:
        machine.press_key(command.key);
        break;
      case ScriptCommand::Kind::type:
        machine.press_key(pc_keys::for_character(static_cast<uint8_t>(command.text[typed_])));
        if (++typed_ < command.text.size()) {
          due_us_ = machine.now_us() + static_cast<uint64_t>(std::llround(kTypeGapSeconds * 1e6));
          return due_us_;  // the next key of this line, after the gap
        }
        typed_ = 0;
        break;
      case ScriptCommand::Kind::snap:
        // A snapshot that cannot be written is no fault of the program's:
        // the run goes on, later snapshots are still taken, and the run
        // fails at its end (reported then, after the front-end has closed).
        try {
          write_snapshot(out_dir_, std::string(command.text), machine, runtime_, status_);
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
