// SPDX-License-Identifier: GPL-2.0-or-later
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "runner/host_keys.h"
#include "runner/manual.h"
#include "runner/options.h"
#include "runner/settings.h"

namespace cga {

namespace {

// CLI11's PositiveNumber names the whole range of a double in its message.
const CLI::Validator kAboveZero(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(value > 0) || value > 1e9) return "must be a number above 0, not '" + text + "'";
      return {};
    },
    "NUMBER > 0");

// A recording's kind is read from its name; one the recorder cannot make is
// refused before the program starts.
const CLI::Validator kRecordName(
    [](std::string& text) -> std::string {
      const size_t dot = text.rfind('.');
      std::string ext = dot == std::string::npos ? "" : text.substr(dot);
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#ifndef CGA_HAVE_RECORDING
      // The web build has neither giflib nor FFmpeg.
      return "this build records nothing (the native programs do): '" + text + "'";
#endif
      if (ext == ".gif" || ext == ".mp4" || ext == ".mkv" || ext == ".webm") return {};
      return "'" + text + "' must end in .gif, .mp4, .mkv or .webm";
    },
    "");

// The speeds the pacing of the window and the terminal can keep: below a
// millionth, one frame's wait no longer fits the clock's count of
// nanoseconds; above a million, no computer keeps up and nothing is paced.
const CLI::Validator kSpeedRange(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(value >= 1e-6 && value <= 1e6))
        return "must be a number from 0.000001 to 1000000, not '" + text + "'";
      return {};
    },
    "0.000001 TO 1000000");

// A file option given an empty value ("--dump-text ''") would silently
// ask for nothing.
const CLI::Validator kNamed(
    [](std::string& text) -> std::string { return text.empty() ? "must name a file, not ''" : std::string(); }, "");

// Everything a command line (or a settings file) sets, bound to one App.
struct Parsed {
  Options o;
  std::string frontend = "auto";
  std::string shape = "frame";
  std::string manual_template;
  std::string config;
};

// `only`, when given, names the options to define (their names without
// "--"); the others are left out. CLI11 checks each new option's names
// against every option before it, so defining all of them is most of the
// instructions of a short run's start.
void define(CLI::App& app, Parsed& p, const std::string& lower, const std::string& settings,
            const std::set<std::string>* only = nullptr) {
  Options& o = p.o;
  const auto want = [only](const char* name) { return only == nullptr || only->count(name) > 0; };
  if (want("version")) app.set_version_flag("--version", kProgramsVersion);
  if (want("frontend"))
    app.add_option("--frontend", p.frontend, "auto, window, terminal or headless (browser: in the web build's pages)")
        ->check(CLI::IsMember({"auto", "window", "terminal", "headless", "browser"}));
  if (want("keys"))
    app.add_option("--keys", o.keys_file, "key script to play")->check(kNamed)->check(CLI::ExistingFile);
  if (want("speed"))
    app.add_option("--speed", o.speed, "machine time per wall time in the window and the terminal")
        ->check(kSpeedRange);
  if (want("run-for"))
    app.add_option("--run-for", o.run_for, "stop after this many seconds of machine time (headless: 600 past the key script's last at)")
        ->check(kAboveZero);
  if (want("out"))
    app.add_option("--out", o.out_dir, "folder for snapshots and screenshots")
        ->check(kNamed)
        ->check(CLI::ExistingDirectory);
  if (want("dump-text"))
    app.add_option("--dump-text", o.dump_text, "at the end: the screen's text, UTF-8, a line a row")->type_name("FILE")->check(kNamed);
  if (want("dump-memory"))
    app.add_option("--dump-memory", o.dump_memory, "at the end: the 16384 bytes of video memory")->type_name("FILE")->check(kNamed);
  if (want("dump-state"))
    app.add_option("--dump-state", o.dump_state, "at the end: the machine state as JSON")->type_name("FILE")->check(kNamed);
  if (want("screenshot"))
    app.add_option("--screenshot", o.screenshot, "at the end: the frame as PNG, border included")->type_name("FILE")->check(kNamed);
  if (want("screenshot-shape"))
    app.add_option("--screenshot-shape", p.shape, "frame (704x240, exact) or 4:3 (1408x1152, as the monitor shows it)")
        ->check(CLI::IsMember({"frame", "4:3"}));
  if (want("tones"))
    app.add_option("--tones", o.tones, "at the end: the tones, a line each: start, hertz, length")->type_name("FILE")->check(kNamed);
  if (want("wav"))
    app.add_option("--wav", o.wav, "at the end: the speaker as a 44100 Hz WAV file")->type_name("FILE")->check(kNamed);
  if (want("scale"))
    app.add_option("--scale", o.scale, "window size, times 704 by 576")->check(kAboveZero);
  if (want("mute"))
    app.add_flag("--mute", o.mute, "no sound in the window or the terminal (nor the terminal's bell)");
  if (want("exit-at-end"))
    app.add_flag("--exit-at-end", o.exit_at_end, "close the window as soon as the program ends");
  if (want("terminal-graphics"))
    app.add_option("--terminal-graphics", o.terminal_graphics, "auto, symbols, sixel or kitty")
        ->check(CLI::IsMember({"auto", "symbols", "sixel", "kitty"}));
  if (want("terminal-colors"))
    app.add_option("--terminal-colors", o.terminal_colors, "auto (COLORTERM, then terminfo), 24bit, 256 or 16")
        ->check(CLI::IsMember({"auto", "24bit", "256", "16"}));
  if (want("terminal-sound"))
    app.add_option("--terminal-sound", o.terminal_sound,
                   "in the terminal, auto (the audio device, but over SSH the terminal's bell), bell or audio")
        ->check(CLI::IsMember({"auto", "bell", "audio"}));
  if (want("record"))
    app.add_option("--record", o.record,
                   "record the run: .gif, .mp4 or .webm (with sound), .mkv (lossless, with sound)")
        ->check(kNamed)
        ->check(kRecordName)
        ->type_name("FILE");
  if (want("record-shape"))
    app.add_option("--record-shape", o.record_shape,
                   "frame: the 704x240 frame (video: shown 4:3); 4:3: scaled to 704x576 as the window shows it; "
                   "default: 4:3 for a GIF, the frame for a video")
        ->check(CLI::IsMember({"frame", "4:3"}))
        ->type_name("SHAPE");
  if (want("record-fps"))
    app.add_option("--record-fps", o.record_fps, "video frames a second: full (59.92) or half (29.96)")
        ->check(CLI::IsMember({"full", "half"}))
        ->type_name("RATE");
  if (want("record-keys"))
    app.add_option("--record-keys", o.record_keys,
                   "write the run's keys as a key script that replays it exactly (--keys FILE)")
        ->check(kNamed)
        ->type_name("FILE");
  // Every option can be set in the settings file too (`speed = 2`,
  // `mute = true`); the command line wins. The file is read here
  // (runner/settings.h), not by CLI11, which would open a FIFO and wait, or
  // read an endless device to its end.
  if (want("config"))
    app.add_option("--config", p.config, "settings file: lines such as speed = 2, mute = true")
        ->type_name("FILE")
        ->check(kNamed)
        ->default_str(settings);
  // Below the options: exit statuses, host keys, the settings file and the
  // manual's name, from the tables that the manual page prints too.
  app.footer([&app, lower] { return help_footer(app, lower); });
  // For the build: the manual page, from TEMPLATE and these definitions.
  if (want("manual-page"))
    app.add_option("--manual-page", p.manual_template)->group("")->check(CLI::ExistingFile);
}

std::vector<const char*> argv_of(const std::vector<std::string>& args) {
  std::vector<const char*> out;
  for (const std::string& a : args) out.push_back(a.c_str());
  return out;
}

// A setting's value, checked as its option would check it on the command
// line; the refusal names the file, the line and the setting.
void check_setting(const std::string& program_name, const std::string& lower, const std::string& settings,
                   const std::string& where, const Setting& setting, const std::vector<std::string>& args) {
  Parsed scratch;
  CLI::App app{program_name, lower};
  const std::set<std::string> only = {setting.name};
  define(app, scratch, lower, settings, &only);
  std::vector<std::string> all = {lower};
  all.insert(all.end(), args.begin(), args.end());
  const std::vector<const char*> argv = argv_of(all);
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    std::string why = e.what();
    const std::string prefix = "--" + setting.name + ": ";
    if (why.rfind(prefix, 0) == 0) why = why.substr(prefix.size());
    throw OptionsExit{2, lower + ": " + where + setting.name + ": " + why + "\n"};
  }
}

// How often the command line gave an option; none when it is not defined.
size_t given_count(const CLI::App& app, const std::string& name) {
  const CLI::Option* option = app.get_option_no_throw(name);
  return option == nullptr ? 0 : option->count();
}

// The options that the command line's words can name: "--NAME" and
// "--NAME=VALUE". CLI11 reads a word as an option by its form alone and
// then looks its name up, so a line that names only these options parses
// with only these defined exactly as with all of them: the same matches,
// the same values, the same checks of each value.
std::set<std::string> named_options(int argc, const char* const* argv) {
  std::set<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.size() > 2 && word.substr(0, 2) == "--") names.emplace(word.substr(2, word.find('=') - 2));
  }
  return names;
}

// A command line parsed: the values and the App that holds what was given.
struct CommandLine {
  Parsed given;
  CLI::App app;
  bool all;  // every option defined, not only those the line names
  CommandLine(const std::string& program_name, const std::string& lower, const std::string& settings,
              const std::set<std::string>* only)
      : app{program_name + " on an emulated PC with a colour graphics adapter", lower}, all(only == nullptr) {
    define(app, given, lower, settings, only);
  }
};

// The command line parsed with only the options it names defined (or all,
// with `all`). Anything but a plain success (help, the version, a refusal,
// the manual page) is answered with every option defined, as --help lists
// them all and a refusal is worded as it always was.
std::unique_ptr<CommandLine> parse_command_line(const std::string& program_name, const std::string& lower,
                                                const std::string& settings, int argc, const char* const* argv,
                                                bool all) {
  if (!all) {
    const std::set<std::string> names = named_options(argc, argv);
    if (names.count("manual-page") == 0) {
      auto line = std::make_unique<CommandLine>(program_name, lower, settings, &names);
      try {
        line->app.parse(argc, argv);
        return line;
      } catch (const CLI::Error&) {
      }
    }
  }
  auto line = std::make_unique<CommandLine>(program_name, lower, settings, nullptr);
  try {
    line->app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    throw OptionsExit{0, line->app.help()};
  } catch (const CLI::CallForVersion&) {
    throw OptionsExit{0, lower + " " + kProgramsVersion + "\n"};
  } catch (const CLI::ParseError& e) {
    throw OptionsExit{2, lower + ": " + e.what() + "\n"};
  }
  return line;
}

}  // namespace

std::string default_settings_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && *config == '/') folder = config;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') folder = std::string(home) + "/.config";
  if (folder.empty()) return {};
  return folder + "/cga-programs/settings.toml";
}

Options parse_options(const std::string& program_name, int argc, const char* const* argv) {
  const std::string lower = command_name(program_name);
  const std::string settings = default_settings_path();
  // The command line alone first: what it sets, the settings file leaves.
  std::unique_ptr<CommandLine> line = parse_command_line(program_name, lower, settings, argc, argv, false);
  if (const std::string& manual_template = line->given.manual_template; !manual_template.empty()) {
    std::ifstream in(manual_template);
    std::ostringstream page;
    page << in.rdbuf();
    std::string roff;
    try {
      roff = manual_page(line->app, lower, page.str());
    } catch (const std::runtime_error& e) {
      throw OptionsExit{1, lower + ": " + manual_template + ": " + e.what() + "\n"};
    }
    throw OptionsExit{0, roff};
  }

  // The settings file: a missing default file is no fault, a missing file
  // named with --config is, and so is a setting that no option has (a typo
  // would otherwise be silently ignored).
  const bool named = given_count(line->app, "--config") > 0;
  const std::string path = named ? line->given.config : settings;
  std::vector<std::string> warnings;
  std::vector<Setting> found;
  if (!path.empty()) {
    try {
      found = read_settings(path, named, warnings);
    } catch (const SettingsError& e) {
      throw OptionsExit{2, lower + ": " + e.what() + "\n"};
    }
  }
  // A setting's option is looked up among all of them.
  if (!found.empty() && !line->all) line = parse_command_line(program_name, lower, settings, argc, argv, true);
  std::vector<std::string> args = {argc > 0 ? argv[0] : lower};
  for (const Setting& setting : found) {
    const std::string where = path + ":" + std::to_string(setting.line) + ": ";
    const CLI::Option* option = line->app.get_option_no_throw("--" + setting.name);
    if (option == nullptr || option->get_group().empty() || setting.name == "config" || setting.name == "help" ||
        setting.name == "version")
      throw OptionsExit{2, lower + ": " + where + "unknown setting '" + setting.name + "'\n"};
    if (option->count() > 0) continue;  // the command line wins
    std::vector<std::string> one = {"--" + setting.name};
    if (option->get_items_expected_max() == 0) {
      // A flag: true or false.
      if (setting.value == "false") continue;
      if (setting.value != "true")
        throw OptionsExit{2, lower + ": " + where + setting.name + ": must be true or false, not '" + setting.value + "'\n"};
    } else {
      one.push_back(setting.value);
    }
    check_setting(program_name, lower, settings, where, setting, one);
    args.insert(args.end(), one.begin(), one.end());
  }
  const bool any_setting = args.size() > 1;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // The settings and the command line together; with no setting to add,
  // that is the command line's own parse (defining the options again would
  // be a third of the start-up of a headless run).
  Parsed p = line->given;
  std::optional<CLI::App> all;
  const CLI::App* parsed = &line->app;
  if (any_setting) {
    p = Parsed{};
    all.emplace(program_name, lower);
    define(*all, p, lower, settings);
    const std::vector<const char*> all_argv = argv_of(args);
    try {
      all->parse(static_cast<int>(all_argv.size()), all_argv.data());
    } catch (const CLI::ParseError& e) {
      throw OptionsExit{2, lower + ": " + e.what() + "\n"};
    }
    parsed = &*all;
  }
  const std::map<std::string, FrontendKind> kinds = {{"auto", FrontendKind::automatic},
                                                     {"window", FrontendKind::window},
                                                     {"terminal", FrontendKind::terminal},
                                                     {"headless", FrontendKind::headless},
                                                     {"browser", FrontendKind::browser}};
  Options o = p.o;
  o.frontend = kinds.at(p.frontend);
  o.screenshot_4x3 = p.shape == "4:3";
  o.out_dir_given = given_count(*parsed, "--out") > 0;
  o.warnings = std::move(warnings);
  return o;
}

}  // namespace cga
