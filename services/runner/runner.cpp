#include "runner/runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "output/printable.h"
#ifdef CGA_HAVE_RECORDING
#include "recording/recorder.h"
#endif
#include "runner/dumps.h"
#include "runner/frontend.h"
#include "runner/key_recorder.h"
#include "runner/options.h"
#include "runner/session.h"
#include "runner/tone_files.h"

namespace cga {

namespace {

constexpr double kHeadlessRunFor = 600.0;

bool display_present() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool terminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// The front-ends to try, in order: the one asked for, or for auto the
// browser in the web build's pages, the window where a display is, then the
// terminal where both streams are terminals, then headless.
std::vector<FrontendKind> candidates(FrontendKind asked) {
  if (asked != FrontendKind::automatic) return {asked};
  return {FrontendKind::browser, FrontendKind::window, FrontendKind::terminal, FrontendKind::headless};
}

// Whether auto tries `kind` here. Asked only when its turn comes, and the
// cheap tests first: a front-end's module is opened only when the ones
// before it were not used.
bool worth_trying(FrontendKind kind) {
  if (kind == FrontendKind::browser) return browser_frontend_available();
  if (kind == FrontendKind::window) return display_present() && window_frontend_available();
  if (kind == FrontendKind::terminal) return terminals() && terminal_frontend_available();
  return true;
}

std::unique_ptr<Frontend> make_frontend(FrontendKind kind, const Options& options, const char* title) {
  if (kind == FrontendKind::window) return make_window_frontend(options, title);
  if (kind == FrontendKind::terminal) return make_terminal_frontend(options, title);
  if (kind == FrontendKind::browser) return make_browser_frontend(options);
  return make_headless_frontend(options);
}

// The dumps that the options ask for, at the end of the run. Each is tried
// whatever became of the others, so one bad path loses only its own file;
// every failure is reported. Returns false when any failed.
// The tone log and the WAV file, open from the start of the run; a file
// that cannot be opened is reported at the end with the dumps.
struct ToneFiles {
  std::unique_ptr<ToneLogFile> log;
  std::unique_ptr<WavFile> wav;
  std::string log_error, wav_error;
  Speaker* speaker = nullptr;

  ToneFiles(const Options& o, Speaker& s) : speaker(&s) {
    open(o.tones, log, log_error);
    open(o.wav, wav, wav_error);
  }
  ~ToneFiles() {
    if (log) speaker->remove_listener(log.get());
    if (wav) speaker->remove_listener(wav.get());
  }
  template <class File>
  void open(const std::string& path, std::unique_ptr<File>& file, std::string& error) {
    if (path.empty()) return;
    try {
      file = std::make_unique<File>(path);
      speaker->add_listener(file.get());
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
};

bool write_dumps(const Options& o, const Machine& machine, const Runtime& runtime, const RunStatus& status,
                 ToneFiles& tone_files, const std::string& lower) {
  bool all = true;
  auto attempt = [&](const std::string& path, auto&& write) {
    if (path.empty()) return;
    try {
      write();
    } catch (const std::exception& e) {
      std::cerr << lower << ": " << printable(e.what()) << "\n";
      all = false;
    }
  };
  attempt(o.dump_text, [&] { write_file(o.dump_text, screen_text(machine)); });
  attempt(o.dump_memory, [&] {
    const auto& memory = machine.video().memory;
    write_file(o.dump_memory, std::string(memory.begin(), memory.end()));
  });
  attempt(o.dump_state, [&] { write_file(o.dump_state, state_json(machine, runtime, status)); });
  attempt(o.screenshot, [&] { write_png(o.screenshot, machine, o.screenshot_4x3); });
  attempt(o.tones, [&] {
    if (!tone_files.log) throw std::runtime_error(tone_files.log_error);
    tone_files.log->finish();
  });
  attempt(o.wav, [&] {
    if (!tone_files.wav) throw std::runtime_error(tone_files.wav_error);
    tone_files.wav->finish(machine.now_us());
  });
  return all;
}

#ifdef CGA_HAVE_RECORDING
// The recording that --record asks for, started with the run. One that
// cannot start is reported at the end; the run goes on either way.
std::unique_ptr<recording::Recorder> start_recording(const Options& o, FrontendKind kind, Machine& machine,
                                                     std::string& report) {
  if (o.record.empty()) return nullptr;
  try {
    const recording::Settings settings = recording::recording_settings(o.record, o.record_shape, o.record_fps);
    auto recorder = std::make_unique<recording::Recorder>(
        settings, kind == FrontendKind::headless ? recording::Recorder::Pace::keep_up
                                                 : recording::Recorder::Pace::never_wait);
    recorder->start(machine);
    return recorder;
  } catch (const std::exception& e) {
    report = e.what();
    return nullptr;
  }
}

#endif

}  // namespace

int run_program(const Program& program, int argc, char** argv) {
  Options options;
  try {
    options = parse_options(program.name, argc, argv);
  } catch (const OptionsExit& exit) {
    // A refused command line is quoted back; usage and the version are ours.
    if (exit.status == 0)
      std::cout << exit.message;
    else
      std::cerr << printable(exit.message.substr(0, exit.message.size() - 1)) << "\n";
    return exit.status;
  }
  const std::string lower = command_name(program.name);

  std::vector<ScriptCommand> script;
  if (!options.keys_file.empty()) {
    try {
      script = load_script(options.keys_file);
    } catch (const ScriptError& e) {
      std::cerr << lower << ": " << printable(e.what()) << "\n";
      return kExitUsage;
    }
  }

  std::unique_ptr<KeyRecorder> key_recorder;
  try {
    key_recorder = open_key_recorder(options, program.name);
  } catch (const std::exception& e) {
    std::cerr << lower << ": " << printable(e.what()) << "\n";
    return kExitFailed;
  }

  FrontendKind kind = FrontendKind::headless;
  std::unique_ptr<Frontend> frontend;
  const std::vector<FrontendKind> tries = candidates(options.frontend);
  for (size_t i = 0; i < tries.size() && !frontend; ++i) {
    kind = tries[i];
    if (options.frontend == FrontendKind::automatic && !worth_trying(kind)) continue;
    // Counted from the script's last `at`: recorded keys of a long run reach
    // their own stop.
    if (kind == FrontendKind::headless && !options.run_for) options.run_for = kHeadlessRunFor + last_at_seconds(script);
    try {
      frontend = make_frontend(kind, options, program.name);
    } catch (const std::exception& e) {
      // With auto, a display that cannot be reached falls back to the next.
      const bool last = i + 1 == tries.size();
      std::cerr << lower << ": " << printable(e.what()) << (last ? "" : "; trying the next front-end") << "\n";
      if (last) return kExitUsage;
    }
  }

  Machine machine;
  Runtime runtime(machine, program.data);
  ToneFiles tone_files(options, machine.speaker());
  Session session(*frontend, std::move(script), options.run_for, options.out_dir, runtime);
  std::string record_report;
#ifdef CGA_HAVE_RECORDING
  std::unique_ptr<recording::Recorder> recorder = start_recording(options, kind, machine, record_report);
  session.set_recorder(recorder.get());
#endif
  if (key_recorder) machine.add_key_listener(key_recorder.get());
  if (KeyListener* listener = frontend->key_listener()) machine.add_key_listener(listener);
  std::optional<RunStopped> stopped;
  machine.set_host(&session);

  int status = kExitEnded;
  RunEnd end{program.name, 0, {}};
  try {
    Runtime::Scope scope(runtime);
    try {
      program.main();
    } catch (const ProgramEnded&) {
    }
    session.status().ended = true;
  } catch (const ServiceError& e) {
    status = kExitFailed;
    end.report = e.what();
    session.status().ended = true;
    session.status().report = e.what();
    runtime.show_report(e.what());
  } catch (const RunStopped& stop) {
    stopped = stop;
    status = stop.reason == RunStopped::Reason::run_for ? kExitRunFor
             : stop.reason == RunStopped::Reason::closed ? kExitClosed
                                                         : 128 + stop.signal_number;
  } catch (const std::exception& e) {
    // A fault of the program's own code, not of a service: report it the same way.
    status = kExitFailed;
    end.report = std::string(program.name) + ": " + e.what();
    session.status().ended = true;
    session.status().report = end.report;
    runtime.show_report(end.report);
  }
  machine.set_host(nullptr);
  std::string keys_report;
  if (key_recorder) {
    machine.remove_key_listener(key_recorder.get());
    try {
      key_recorder->finish(keys_end(machine.now_us(), stopped ? &*stopped : nullptr));
    } catch (const std::exception& e) {
      keys_report = e.what();
    }
  }
#ifdef CGA_HAVE_RECORDING
  session.set_recorder(nullptr);
  if (recorder) {
    record_report = recorder->finish(machine);
    if (record_report.empty() && recorder->late_frames() > 0)
      std::cerr << lower << ": " << printable(recorder->path()) << ": the encoder fell behind; " << recorder->late_frames()
                << " frames were taken a frame or more late\n";
    recorder.reset();
  }
#endif
  if (status != kExitFailed && session.waiting_for_text()) status = kExitWaitText;
  if (!end.report.empty()) std::cerr << lower << ": " << printable(end.report) << "\n";

  end.exit_status = status;
  try {
    frontend->at_end(machine, end);
  } catch (const RunStopped&) {
    // Closed while showing the last screen: the run is over either way.
  }
  // Output that was asked for and not written is a failure, whatever ended
  // the run.
  for (const std::string& failure : session.output_failures()) {
    std::cerr << lower << ": " << printable(failure) << "\n";
    status = kExitFailed;
  }
  if (!write_dumps(options, machine, runtime, session.status(), tone_files, lower)) status = kExitFailed;
  if (kind == FrontendKind::headless && !options.any_dump()) std::cout << screen_text(machine);
  if (!keys_report.empty()) {
    std::cerr << lower << ": " << printable(keys_report) << "\n";
    status = kExitFailed;
  }
  if (!record_report.empty()) {
    // A recording that was asked for and not written fails the run, whatever ended it.
    std::cerr << lower << ": " << printable(record_report) << "\n";
    status = kExitFailed;
  }
  if (status == kExitWaitText) std::cerr << lower << ": the key script's wait-text was not met before the end\n";
  return status;
}

int run_program(const Program& program, const std::vector<std::string>& args) {
  std::vector<const char*> argv{program.name};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return run_program(program, static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
}

}  // namespace cga
