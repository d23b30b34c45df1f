// SPDX-License-Identifier: GPL-2.0-or-later
// The runner's options: every program takes these and no options of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cga {

// The programs' version, for --version and the header of recorded keys.
inline constexpr const char* kProgramsVersion = "1.0";

enum class FrontendKind { automatic, window, terminal, headless, browser };

struct Options {
  FrontendKind frontend = FrontendKind::automatic;
  std::string keys_file;               // key script
  double speed = 1.0;                  // machine time per wall time (real-time front-ends)
  std::optional<double> run_for;       // seconds of machine time; headless default 600
  std::string out_dir = ".";           // snapshots, screenshots (F12)
  bool out_dir_given = false;          // else F12 saves into the pictures folder
  std::string dump_text, dump_memory, dump_state, screenshot, tones, wav;
  bool screenshot_4x3 = false;         // --screenshot-shape 4:3: as the monitor shows it
  // window
  std::optional<double> scale;
  bool mute = false;
  bool exit_at_end = false;
  // terminal
  std::string terminal_graphics = "auto";  // auto|symbols|sixel|kitty
  std::string terminal_colors = "auto";    // auto|24bit|256|16
  std::string terminal_sound = "auto";     // auto|bell|audio: over SSH auto is the bell
  // recording (.gif, .mp4, .mkv or .webm)
  std::string record;
  std::string record_shape;           // frame|4:3, or empty: 4:3 for a GIF, the frame for a video
  std::string record_fps = "full";     // full|half
  std::string record_keys;             // the run's keys as a key script that replays it
  // What the reading of the options found amiss without refusing the run
  // (an unreadable default settings file), a line each.
  std::vector<std::string> warnings;

  bool any_dump() const {
    return !dump_text.empty() || !dump_memory.empty() || !dump_state.empty() || !screenshot.empty() ||
           !tones.empty() || !wav.empty() || !record.empty() ||
           !record_keys.empty();
  }
};

}  // namespace cga

namespace cga {

// Parses the command line. Returns the options, or throws OptionsExit with
// the status and message to print (--help prints usage and exits 0; a bad
// option exits 2).
struct OptionsExit {
  int status;
  std::string message;
};
Options parse_options(const std::string& program_name, int argc, const char* const* argv);

// The program's name as its command is spelled ("TUMBRIX": "tumbrix"), for
// messages and file names.
std::string command_name(const std::string& program_name);

// Where the settings file is read from when --config does not say:
// $XDG_CONFIG_HOME/cga-programs/settings.toml (~/.config when unset); empty
// when neither is set.
std::string default_settings_path();

}  // namespace cga
