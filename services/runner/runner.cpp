#include "runner/runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "runner/dumps.h"
#include "runner/frontend.h"
#include "runner/options.h"
#include "runner/session.h"

namespace cga {

namespace {

constexpr double kHeadlessRunFor = 600.0;

bool display_present() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool terminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// The front-ends to try, in order: the one asked for, or for auto the window
// where a display is, then the terminal where both streams are terminals,
// then headless.
std::vector<FrontendKind> candidates(FrontendKind asked) {
  if (asked != FrontendKind::automatic) return {asked};
  std::vector<FrontendKind> out;
  if (browser_frontend_available()) out.push_back(FrontendKind::browser);
  if (window_frontend_available() && display_present()) out.push_back(FrontendKind::window);
  if (terminal_frontend_available() && terminals()) out.push_back(FrontendKind::terminal);
  out.push_back(FrontendKind::headless);
  return out;
}

std::unique_ptr<Frontend> make_frontend(FrontendKind kind, const Options& options, const char* title) {
  if (kind == FrontendKind::window) return make_window_frontend(options, title);
  if (kind == FrontendKind::terminal) return make_terminal_frontend(options, title);
  if (kind == FrontendKind::browser) return make_browser_frontend(options);
  return make_headless_frontend(options);
}

// The dumps that the options ask for, at the end of the run.
void write_dumps(const Options& o, const Machine& machine, const Runtime& runtime, const RunStatus& status) {
  if (!o.dump_text.empty()) write_file(o.dump_text, screen_text(machine));
  if (!o.dump_memory.empty()) {
    const auto& memory = machine.video().memory;
    write_file(o.dump_memory, std::string(memory.begin(), memory.end()));
  }
  if (!o.dump_state.empty()) write_file(o.dump_state, state_json(machine, runtime, status));
  if (!o.screenshot.empty()) write_png(o.screenshot, machine);
  if (!o.tones.empty()) write_file(o.tones, tone_log(machine));
  if (!o.wav.empty()) write_wav(o.wav, machine);
}

}  // namespace

int run_program(const Program& program, int argc, char** argv) {
  Options options;
  try {
    options = parse_options(program.name, argc, argv);
  } catch (const OptionsExit& exit) {
    (exit.status == 0 ? std::cout : std::cerr) << exit.message;
    return exit.status;
  }
  const std::string lower = command_name(program.name);

  std::vector<ScriptCommand> script;
  if (!options.keys_file.empty()) {
    try {
      script = load_script(options.keys_file);
    } catch (const ScriptError& e) {
      std::cerr << lower << ": " << e.what() << "\n";
      return kExitUsage;
    }
  }

  FrontendKind kind = FrontendKind::headless;
  std::unique_ptr<Frontend> frontend;
  const std::vector<FrontendKind> tries = candidates(options.frontend);
  for (size_t i = 0; i < tries.size() && !frontend; ++i) {
    kind = tries[i];
    if (kind == FrontendKind::headless && !options.run_for) options.run_for = kHeadlessRunFor;
    try {
      frontend = make_frontend(kind, options, program.name);
    } catch (const std::exception& e) {
      // With auto, a display that cannot be reached falls back to the next.
      const bool last = i + 1 == tries.size();
      std::cerr << lower << ": " << e.what() << (last ? "" : "; trying the next front-end") << "\n";
      if (last) return kExitUsage;
    }
  }

  Machine machine;
  Runtime runtime(machine, program.data);
  Session session(*frontend, std::move(script), options.run_for, options.out_dir, runtime);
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
  if (status != kExitFailed && session.waiting_for_text()) status = kExitWaitText;
  if (!end.report.empty()) std::cerr << lower << ": " << end.report << "\n";

  end.exit_status = status;
  try {
    frontend->at_end(machine, end);
  } catch (const RunStopped&) {
    // Closed while showing the last screen: the run is over either way.
  }
  try {
    write_dumps(options, machine, runtime, session.status());
  } catch (const std::exception& e) {
    // Output that was asked for and not written is a failure, whatever
    // ended the run.
    std::cerr << lower << ": " << e.what() << "\n";
    status = kExitFailed;
  }
  if (kind == FrontendKind::headless && !options.any_dump()) std::cout << screen_text(machine);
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
