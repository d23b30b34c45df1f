// SPDX-License-Identifier: GPL-2.0-or-later
// What every program's --help and manual page say beyond the options: the
// exit statuses, the host keys, the key-script language, the settings file.
// The tables here are the one source for both, and the manual page's
// options are read from the same CLI11 definitions that --help prints, so
// the two cannot disagree.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cga {

// The manual's section of a program: 6 (games) for the game, TUMBRIX, which
// is installed with the games too; 1 (user commands) for the six
// demonstrations, tools to look at the adapter and keyboard with, run like
// commands (options, key scripts, dumps).
int manual_section(const std::string& command);

struct ExitStatusEntry {
  std::string status;   // "0", "128+N"
  std::string meaning;
};
const std::vector<ExitStatusEntry>& exit_status_table();

struct ScriptCommandEntry {
  std::string syntax;   // wait-text "TEXT"
  std::string meaning;
};
const std::vector<ScriptCommandEntry>& script_command_table();
// The key names that `key NAME` takes, as one line of text.
std::string script_key_names();

// The keys that the window and the terminal keep for themselves rather than
// giving to the program.
struct HostKeyEntry {
  std::string frontend;  // "window", "terminal"
  std::string keys;      // "Alt+Enter, F11"
  std::string action;
};
std::vector<HostKeyEntry> host_key_table();

// The text that --help prints below the options.
std::string help_footer(const CLI::App& app, const std::string& command);

// The manual page in roff: `page` is the program's own part (its name,
// description, files and examples) with a placeholder line `.\" <NAME>` for
// each generated part: synopsis, options, frontends, key-scripts,
// host-keys, exit-status and files. Throws std::runtime_error when a
// placeholder is missing or unknown.
std::string manual_page(const CLI::App& app, const std::string& command, const std::string& page);

}  // namespace cga
