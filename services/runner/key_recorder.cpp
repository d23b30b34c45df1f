// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/key_recorder.h"

#include <csignal>
#include <sstream>

#include "output/printable.h"
#include "runner/script.h"

namespace cga {

std::string at_seconds(uint64_t us) {
  const std::string fraction = std::to_string(us % 1000000);
  return std::to_string(us / 1000000) + "." + std::string(6 - fraction.size(), '0') + fraction;
}

std::string key_script_header(const std::string& program, const std::string& version, const std::string& run_options) {
  std::string header = "# " + program + " " + version + ": the keys of a run, each at its machine moment\n";
  header += "# run with: " + (run_options.empty() ? std::string("no options that change the run") : run_options) + "\n";
  header += "# replay it anywhere with --keys THIS-FILE\n";
  return header;
}

std::string KeyScriptText::key(uint64_t us, KeyCode key) {
  std::string lines;
  // Keys that entered at one moment (typed in one frame, or a script's keys
  // without a wait between) share its `at` line, in the order they entered.
  if (last_us_ != us) lines = "at " + at_seconds(us) + "\n";
  last_us_ = us;
  return lines + "key " + key_words(key) + "\n";
}

std::string KeyScriptText::end(const KeysEnd& end) {
  if (!end.stopped) return "# the program ended at " + at_seconds(end.us) + "\n";
  std::string lines = "# " + end.how + " at " + at_seconds(end.us) + "\n";
  if (last_us_ != end.us) lines += "at " + at_seconds(end.us) + "\n";
  last_us_ = end.us;
  return lines + "stop\n";
}

KeyRecorder::KeyRecorder(const std::string& path, const std::string& header) : file_(path) { write(header); }

void KeyRecorder::write(const std::string& text) {
  // A write that fails (a full disk) must not end the run: the keys are
  // lost from there on, and the run fails at its end with the reason.
  if (failed_) return;
  try {
    file_.write(text);
  } catch (const OutputError& e) {
    failed_ = e;
  }
}

void KeyRecorder::on_key(uint64_t us, KeyCode key) { write(text_.key(us, key)); }

void KeyRecorder::finish(const KeysEnd& end) {
  write(text_.end(end));
  if (failed_) throw *failed_;
  file_.commit();
}

std::string run_options_words(const Options& options) {
  // What the machine is given beyond the keys: the --keys script (its keys
  // are in the recording too) and --run-for. Speed, the front-end and the
  // outputs pace or show the run and change nothing in it.
  std::ostringstream words;
  if (!options.keys_file.empty()) words << "--keys " << printable(options.keys_file);
  if (options.run_for) words << (words.tellp() > 0 ? " " : "") << "--run-for " << *options.run_for;
  return words.str();
}

std::unique_ptr<KeyRecorder> open_key_recorder(const Options& options, const std::string& program) {
  if (options.record_keys.empty()) return nullptr;
  return std::make_unique<KeyRecorder>(options.record_keys,
                                       key_script_header(program, kProgramsVersion, run_options_words(options)));
}

KeysEnd keys_end(uint64_t us, const RunStopped* stop) {
  if (stop == nullptr) return {us, false, {}};
  switch (stop->reason) {
    case RunStopped::Reason::run_for: return {us, true, "stopped by --run-for or the key script's stop"};
    case RunStopped::Reason::closed: return {us, true, "closed"};
    case RunStopped::Reason::signal: break;
  }
  const int n = stop->signal_number;
  const char* name = n == SIGINT ? " (SIGINT)" : n == SIGTERM ? " (SIGTERM)" : n == SIGHUP ? " (SIGHUP)" : "";
  return {us, true, "stopped by signal " + std::to_string(n) + name};
}

}  // namespace cga
