// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/keys_key.h"

#include <filesystem>

#include <optional>

#include "runner/options.h"
#include "runner/runner.h"

namespace cga::window {

namespace {

std::string numbered_keys_path(const std::string& folder, const std::string& name) {
  for (int n = 1; n < 1000; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.keys", n);
    const std::string path = (std::filesystem::path(folder) / (name + number)).string();
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling symlink also counts as a taken
    // name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
  }
  throw std::runtime_error("no free name for the keys in " + folder + " (" + name + "-001.keys to -999 are taken)");
}

}  // namespace

void KeysKey::on_key(uint64_t us, KeyCode key) {
  // Kept even while a recorder runs: a later recording in the same run starts from this whole list
  // again.
  heard_.emplace_back(us, key);
  if (recorder_) recorder_->on_key(us, key);
}

std::string KeysKey::toggle(const Machine& machine, const std::string& folder) {
  if (recorder_) return close({machine.now_us(), true, "the recording key stopped it"});
  try {
    const std::string path = numbered_keys_path(folder, name_);
    auto recorder = std::make_unique<KeyRecorder>(
        path, key_script_header(program_, kProgramsVersion, "no options that change the run (the window's key)"));
    // The keys heard so far go in first, with their original times; on_key then appends the later
    // ones behind them.
    for (const auto& [us, key] : heard_) recorder->on_key(us, key);
    // Set only once the backlog is written: an exception before this leaves recorder_ null, so
    // running() stays false.
    recorder_ = std::move(recorder);
    return "Recording keys into " + path;
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Needs a running recorder, which both callers check. It is dropped on failure too, so the next
// toggle starts a new recording instead of closing this one again.
std::string KeysKey::close(const KeysEnd& end) {
  // Copied now, since the reset below destroys the recorder before the message is built.
  const std::string path = recorder_->path();
  try {
    recorder_->finish(end);
    recorder_.reset();
    return "Keys saved: " + path;
  } catch (const std::exception& e) {
    recorder_.reset();
    return e.what();
  }
}

std::string KeysKey::finish(const Machine& machine, const RunEnd& end) {
  if (!recorder_) return {};
  // The end status says how the run ended: stopped from outside, or by the program.
  const int status = end.exit_status;
  std::optional<RunStopped> stop;
  if (status == kExitClosed) stop = RunStopped{RunStopped::Reason::closed};
  if (status == kExitRunFor) stop = RunStopped{RunStopped::Reason::run_for};
  // From 128 up the status carries the signal's number: 143 gives signal 15. A status that matches
  // none of these cases leaves `stop` empty, and keys_end gets a null pointer.
  if (status >= 128) stop = RunStopped{RunStopped::Reason::signal, status - 128};
  return close(keys_end(machine.now_us(), stop ? &*stop : nullptr));
}

}  // namespace cga::window
