// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/runner.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "output/printable.h"
#include "runner/dumps.h"
#include "runner/frontend.h"
#include "runner/key_recorder.h"
#include "runner/options.h"
#include "runner/outputs.h"
#include "runner/session.h"
#include "runner/stop_signals.h"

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

// One run, from its command line to its exit status.
struct Run {
  const Program& program;
  std::string lower;  // the command's name, for messages
  Options options;
  KeyScript script;
  RunOutputs outputs;
  FrontendKind kind = FrontendKind::headless;
  std::unique_ptr<Frontend> frontend;
  // --record-keys: written as the run goes, like no other output (its
  // header names the program), and completed at the moment the run ends.
  std::unique_ptr<KeyRecorder> key_recorder;
  std::optional<RunStopped> stopped;
  long stops_before = stop_signals_so_far();  // those that came before this run

  void say(const std::string& line) const { std::cerr << lower << ": " << printable(line) << "\n"; }
};

bool stopped_by_signal(int status) { return status > 128; }

// A stop signal before the program started: nothing ran, so nothing is
// written (every output opened so far is dropped, its temporary removed).
std::optional<int> stopped_before_start(const Run& run) {
  const int signal_number = stop_signal_arrived();
  if (signal_number == 0) return std::nullopt;
  run.say("stopped by " + signal_name(signal_number) + " before the program started; nothing was written");
  return 128 + signal_number;
}

// Step 1: the options and the key script. A refusal is its exit status.
std::optional<int> read_command_line(Run& run, int argc, char** argv) {
  try {
    run.options = parse_options(run.program.name, argc, argv);
  } catch (const OptionsExit& exit) {
    // A refused command line is quoted back; usage and the version are ours.
    if (exit.status == 0)
      std::cout << exit.message << std::flush;
    else
      std::cerr << printable(exit.message.substr(0, exit.message.size() - 1)) << "\n";
    return exit.status;
  }
  for (const std::string& warning : run.options.warnings) run.say(warning);
  if (!run.options.keys_file.empty()) {
    try {
      run.script = load_script(run.options.keys_file);
    } catch (const ScriptError& e) {
      run.say(e.what());
      return kExitUsage;
    }
  }
  return std::nullopt;
}

// Step 2: every output, opened before anything runs; one that can never be
// written is refused now, as a bad --out is.
std::optional<int> open_outputs(Run& run) {
  std::vector<std::string> refusals;
  run.outputs.open(run.options, refusals);
  if (refusals.empty()) {
    try {
      run.key_recorder = open_key_recorder(run.options, run.program.name);
    } catch (const std::exception& e) {
      refusals.push_back(e.what());
    }
  }
  for (const std::string& refusal : refusals) run.say(refusal);
  // A stop while waiting for a FIFO's reader is that output's line.
  if (const int signal_number = stop_signal_arrived(); signal_number != 0 && !refusals.empty())
    return 128 + signal_number;
  if (const auto stopped = stopped_before_start(run)) return stopped;
  if (!refusals.empty()) return kExitUsage;
  return std::nullopt;
}

// Step 3: the front-end, the one asked for or, with auto, the first that
// starts.
std::optional<int> choose_frontend(Run& run) {
  const std::vector<FrontendKind> tries = candidates(run.options.frontend);
  for (size_t i = 0; i < tries.size() && !run.frontend; ++i) {
    run.kind = tries[i];
    if (run.options.frontend == FrontendKind::automatic && !worth_trying(run.kind)) continue;
    // Counted from the script's last `at`: recorded keys of a long run reach
    // their own stop.
    if (run.kind == FrontendKind::headless && !run.options.run_for)
      run.options.run_for = kHeadlessRunFor + last_at_seconds(run.script);
    try {
      run.frontend = make_frontend(run.kind, run.options, run.program.name);
    } catch (const std::exception& e) {
      // With auto, a display that cannot be reached falls back to the next.
      const bool last = i + 1 == tries.size();
      run.say(std::string(e.what()) + (last ? "" : "; trying the next front-end"));
      if (last) return kExitUsage;
    }
  }
  if (const auto stopped = stopped_before_start(run)) return stopped;
  return std::nullopt;
}

// Step 4: the program, to its end status: its own end, a failing service,
// --run-for, a close or a stop signal.
int run_to_end(Run& run, Runtime& runtime, Session& session, RunEnd& end) {
  try {
    Runtime::Scope scope(runtime);
    try {
      run.program.main();
    } catch (const ProgramEnded&) {
    }
    session.status().ended = true;
    return kExitEnded;
  } catch (const ServiceError& e) {
    end.report = e.what();
  } catch (const RunStopped& stop) {
    run.stopped = stop;
    return stop.reason == RunStopped::Reason::run_for  ? kExitRunFor
           : stop.reason == RunStopped::Reason::closed ? kExitClosed
                                                       : 128 + stop.signal_number;
  } catch (const std::exception& e) {
    // A fault of the program's own code, not of a service: report it the same way.
    end.report = std::string(run.program.name) + ": " + e.what();
  }
  session.status().ended = true;
  session.status().report = end.report;
  runtime.show_report(end.report);
  return kExitFailed;
}

// Step 5: the recording, the last screen, the dumps and the one-line
// reports. Every output asked for is completed whatever ended the run.
int finish(Run& run, RunContext& context, RunEnd& end, int status) {
  Session& session = context.session;
  const int run_status = status;
  // The first stop signal ends the run; a further one, whenever it comes,
  // lets go of an output whose reader has stopped reading.
  set_output_stops_answered(run.stops_before + (stopped_by_signal(run_status) ? 1 : 0));
  run.outputs.stop(context);
  std::string keys_failure;
  if (run.key_recorder) {
    context.machine.remove_key_listener(run.key_recorder.get());
    try {
      run.key_recorder->finish(keys_end(context.machine.now_us(), run.stopped ? &*run.stopped : nullptr));
    } catch (const std::exception& e) {
      keys_failure = e.what();
    }
  }
  // A run stopped by a signal ends 128+N whatever its script waited for.
  if (status != kExitFailed && !stopped_by_signal(status) && session.waiting_for_text()) status = kExitWaitText;
  if (!end.report.empty()) run.say(end.report);
  end.exit_status = status;
  try {
    run.frontend->at_end(context.machine, end);
  } catch (const RunStopped&) {
    // Closed while showing the last screen: the run is over either way.
  }
  // Output that was asked for and not written is a failure, whatever ended
  // the run.
  for (const std::string& failure : session.output_failures()) {
    run.say(failure);
    status = kExitFailed;
  }
  std::vector<std::string> notes, failures;
  if (!run.outputs.finish(context, notes, failures)) status = kExitFailed;
  for (const std::string& note : notes) run.say(note);
  for (const std::string& failure : failures) run.say(failure);
  if (!keys_failure.empty()) {
    run.say(keys_failure);
    status = kExitFailed;
  }
  if (run.kind == FrontendKind::headless && !run.options.any_dump()) {
    // The screen's text is the headless run's output: lost, it is a failure.
    try {
      write_file("/dev/stdout", screen_text(context.machine));
    } catch (const OutputError& e) {
      run.say("cannot write the screen's text to standard output: " + e.reason());
      status = kExitFailed;
    }
  }
  if (status == kExitWaitText) run.say("the key script's wait-text was not met before the end");
  // A run stopped by a signal ends 128+N, a dump that could not be written
  // said on its line; so does one that a signal came to while finishing
  // (at the last screen, waiting for a FIFO's reader).
  if (stopped_by_signal(run_status)) return run_status;
  if (const int late = stop_signal_arrived(); late != 0) return 128 + late;
  return status;
}

// A reader that has gone (`| head -c0`) makes a write of ours fail with
// EPIPE, reported as any failure, rather than kill the run without a word.
// The kernel's SIGPIPE for a write names this process as its sender; one
// sent from outside (kill -PIPE) still ends the process, as by default. An
// ignored SIGPIPE stays ignored.
extern "C" void on_broken_pipe(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_pid == ::getpid()) return;  // the write fails with EPIPE
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // delivered as the handler returns
}

class QuietPipes {
 public:
  QuietPipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_sigaction = &on_broken_pipe;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGPIPE, &action, &previous_) == 0;
  }
  ~QuietPipes() {
    if (installed_) sigaction(SIGPIPE, &previous_, nullptr);
  }
  QuietPipes(const QuietPipes&) = delete;
  QuietPipes& operator=(const QuietPipes&) = delete;

 private:
  bool installed_ = false;
  struct sigaction previous_ {};
};

}  // namespace

int run_program(const Program& program, int argc, char** argv) {
  // Heard from the first moment to the last: whatever a signal interrupts,
  // the run ends through the same steps, waits included (no SA_RESTART).
  StopSignals signals(StopSignals::Waits::interrupted);
  QuietPipes pipes;
  Run run{program, command_name(program.name), {}, {}, {}, FrontendKind::headless, nullptr, nullptr, std::nullopt};
  if (const auto refused = read_command_line(run, argc, argv)) return *refused;
  if (const auto refused = open_outputs(run)) return *refused;
  if (const auto refused = choose_frontend(run)) return *refused;

  Machine machine;
  Runtime runtime(machine, program.data);
  Session session(*run.frontend, std::move(run.script), run.options.run_for, run.options.out_dir, runtime);
  RunContext context{machine, runtime, session, run.kind};
  run.outputs.start(context);
  if (run.key_recorder) machine.add_key_listener(run.key_recorder.get());
  if (KeyListener* listener = run.frontend->key_listener()) machine.add_key_listener(listener);
  machine.set_stop_flag(stop_signal_flag());
  machine.set_host(&session);
  RunEnd end{program.name, 0, {}};
  const int status = run_to_end(run, runtime, session, end);
  machine.set_host(nullptr);
  return finish(run, context, end, status);
}

int run_as_process(const Program& program, int argc, char** argv) {
  // Never destroyed: the handlers outlive main's return.
  static const StopSignals* const whole_life = new StopSignals(StopSignals::Waits::interrupted);
  (void)whole_life;
  return run_program(program, argc, argv);
}

int run_program(const Program& program, const std::vector<std::string>& args) {
  std::vector<const char*> argv{program.name};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return run_program(program, static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
}

}  // namespace cga
