// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/manual.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "runner/host_keys.h"
#include "runner/runner.h"

namespace cga {

namespace {

// Turns the command line's option definitions and a few tables into help text in two forms: plain
// text for the foot of --help, and roff sections for the manual. manual_page builds the sections
// first, then copies a page source and puts each section in place of its marker line. Exit
// statuses and host keys come from the same tables in both forms, so an edit there changes both.
// Text has to pass through the escaping once on its way into a section, since a second pass would
// escape the escapes.
std::string number(int n) { return std::to_string(n); }

// Text as roff: backslashes and minus signs escaped, and a line that would
// begin with a control character made plain.
std::string roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // roff takes a leading dot or apostrophe as a request and would swallow the line; the
    // zero-width \& in front makes it ordinary text.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare "-" may be set as a hyphen, which breaks copying an option from the page; "--keys"
      // becomes "\-\-keys".
      out += "\\-";
    } else {
      out += c;
    }
    // A newline inside the text starts a new roff line, so the check for control characters
    // applies again after it.
    line_start = c == '\n';
  }
  return out;
}

// Escapes its argument itself, so callers pass plain text and join the result to roff without
// another call to roff(). The closing \fR returns to the roman font, not to whatever font was set
// before.
std::string bold(const std::string& text) { return "\\fB" + roff(text) + "\\fR"; }
std::string italic(const std::string& text) { return "\\fI" + roff(text) + "\\fR"; }

// A help string as a sentence: a capital first letter and a full stop.
std::string sentence(std::string text) {
  if (text.empty()) return text;
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (text.back() != '.') text += '.';
  return text;
}

// CLI11 hides an option from --help when its group is empty; the same test keeps it out of the
// manual.
bool shown(const CLI::Option* option) { return !option->get_group().empty(); }

// The settings file's option as the reader types it: --config.
std::string config_option(const CLI::Option* config) {
  return config->get_lnames().empty() ? "--config" : "--" + config->get_lnames()[0];
}

// The operand of an option as --help names it, without CLI11's type names:
// "TEXT:{auto,window}" is auto|window, "TEXT:FILE" is FILE, and a number
// however checked ("FLOAT:NUMBER > 0", "FLOAT:0.1 TO 10") is NUMBER.
std::string operand(const CLI::Option* option) {
  // A flag takes no value, so it has no operand to show.
  if (option->get_items_expected_max() == 0) return {};
  const std::string name = option->get_type_name();
  // CLI11 joins the type and its check with a colon. Only the first one splits, so further colons
  // stay in the check; without any, the check is empty and the type alone decides.
  const size_t colon = name.find(':');
  const std::string type = name.substr(0, colon);
  const std::string check = colon == std::string::npos ? std::string() : name.substr(colon + 1);
  if (check.size() > 2 && check.front() == '{' && check.back() == '}') {
    std::string values = check.substr(1, check.size() - 2);
    for (char& c : values)
      if (c == ',') c = '|';
    return values;
  }
  // A check made up wholly of capitals, such as FILE, is already a placeholder for the reader.
  // "NUMBER > 0" fails this test because of its space and sign, and falls through to the numeric
  // types below.
  const bool word = !check.empty() && std::all_of(check.begin(), check.end(), [](char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
  });
  if (word && check != "NUMBER") return check;
  if (type == "FLOAT" || type == "INT" || type == "UINT") return "NUMBER";
  return type;
}

// The range a number is checked against, as --help shows it after the type
// ("NUMBER > 0", "0.000001 TO 1000000", "FLOAT in [0.5 - 8]"), or nothing.
std::string number_range(const CLI::Option* option) {
  const std::string name = option->get_type_name();
  const size_t colon = name.find(':');
  // A colon alone does not mean a range: "TEXT:{auto,window}" and "TEXT:FILE" have one too, and
  // the operand test rules them out.
  if (colon == std::string::npos || operand(option) != "NUMBER") return {};
  std::string range = name.substr(colon + 1);
  const size_t to = range.find(" TO ");
  if (to != std::string::npos) range.replace(to, 4, " to ");
  // "NUMBER > " is nine characters long, so "NUMBER > 0" becomes "above 0".
  if (range.compare(0, 9, "NUMBER > ") == 0) range = "above " + range.substr(9);
  // CLI::Range: "FLOAT in [0.5 - 8]".
  const size_t open = range.find(" in [");
  if (open != std::string::npos && range.back() == ']') {
    // Cuts out what stands between the brackets: the 5 skips " in [", and the 6 is those five
    // characters plus the closing bracket. For "FLOAT in [0.5 - 8]", open is 5 and the size 18, so
    // 7 characters from position 10 give "0.5 - 8", then "0.5 to 8".
    range = range.substr(open + 5, range.size() - open - 6);
    const size_t dash = range.find(" - ");
    if (dash != std::string::npos) range.replace(dash, 3, " to ");
  }
  return range;
}

// The option's names as the manual shows them: -h, --help.
std::string option_names(const CLI::Option* option) {
  std::string out;
  for (const auto& name : option->get_snames()) out += (out.empty() ? "" : ", ") + bold("-" + name);
  for (const auto& name : option->get_lnames()) out += (out.empty() ? "" : ", ") + bold("--" + name);
  return out;
}

std::string options_section(const CLI::App& app) {
  std::string out = ".SH OPTIONS\n";
  // The filter leaves hidden options out. Names and operand share the line after .TP, which roff
  // sets as the tag; the description on the next line becomes the indented paragraph.
  for (const CLI::Option* option : app.get_options(shown)) {
    out += ".TP\n" + option_names(option);
    const std::string what = operand(option);
    if (!what.empty()) out += " " + italic(what);
    // As --help words it, with a full stop: "auto, window, ..." keeps its case.
    std::string what_it_does = option->get_description();
    const std::string range = number_range(option);
    if (!range.empty()) what_it_does += "; " + range;
    // The full stop comes last so that it follows the range when there is one: "...; above 0." An
    // option with neither description nor range stays empty.
    if (!what_it_does.empty() && what_it_does.back() != '.') what_it_does += '.';
    out += "\n" + roff(what_it_does) + "\n";
  }
  return out;
}

std::string synopsis_section(const std::string& command) {
  return ".SH SYNOPSIS\n" + bold(command) + " [" + italic("OPTION") + "]...\n";
}

// The front-ends, for the description of --frontend.
std::string frontends_section() {
  return ".SH FRONT-ENDS\n"
         ".TP\n" + bold("window") + "\n"
         "A desktop window through SDL2, with the speaker's sound; chosen by " + bold("auto") +
         " wherever " + roff("DISPLAY or WAYLAND_DISPLAY") + " is set.\n"
         ".TP\n" + bold("terminal") + "\n" +
         roff("The text screens as real text in the terminal, the graphics screens as pictures (82 by 27 "
              "cells show them whole); chosen by auto where standard input and output are terminals.") + "\n"
         ".TP\n" + bold("headless") + "\n" +
         roff("No one watches: machine time runs as fast as the processor allows, the run stops after "
              "--run-for seconds of machine time (600 unless given), and with no dump option the last "
              "screen's text is printed on standard output. For key scripts, tests and pictures.") + "\n"
         ".TP\n" + bold("browser") + "\n" +
         roff("Only in the pages of the web build, where the programs run in the browser; these "
              "programs refuse it.") + "\n";
}

std::string script_section() {
  std::string out = ".SH KEY SCRIPTS\n" +
                    roff("A key script (--keys) plays keys into the program in any front-end, at moments "
                         "of machine time. One command a line; # begins a comment. In a quoted text, \\\" "
                         "and \\\\ stand for \" and \\.") + "\n";
  // Syntax and meaning stay plain text in the table and are escaped here, so an entry must not
  // contain roff of its own.
  for (const auto& entry : script_command_table())
    out += ".TP\n" + bold(entry.syntax) + "\n" + roff(sentence(entry.meaning)) + "\n";
  out += ".PP\n" + roff("Key names: " + script_key_names()) + "\n";
  return out;
}

std::string host_keys_section() {
  std::string out = ".SH HOST KEYS\n" +
                    roff("These keys are kept by the window or the terminal and never reach the program.") + "\n";
  std::string frontend;
  for (const auto& entry : host_key_table()) {
    // A subheading is written whenever the front-end changes from the entry before, so the table
    // has to keep each front-end's entries together or a heading would appear twice.
    if (entry.frontend != frontend) {
      frontend = entry.frontend;
      std::string title = frontend;
      title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
      out += ".SS " + roff(title) + "\n";
    }
    out += ".TP\n" + bold(entry.keys) + "\n" + roff(sentence(entry.action)) + "\n";
  }
  return out;
}

std::string exit_status_section() {
  std::string out = ".SH EXIT STATUS\n";
  for (const auto& entry : exit_status_table())
    out += ".TP\n" + bold(entry.status) + "\n" + roff(sentence(entry.meaning)) + "\n";
  return out;
}

// The settings file as the manual names it: the place under
// $XDG_CONFIG_HOME whatever that is where the page is made.
std::string settings_place(const std::string& file) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME that begins the path is replaced; an unset, empty or relative
  // one leaves the path as it is. With /home/me/cfg, the file /home/me/cfg/a/b is shown as
  // $XDG_CONFIG_HOME/a/b.
  if (config_home != nullptr && *config_home == '/' && file.rfind(config_home, 0) == 0)
    return "$XDG_CONFIG_HOME" + file.substr(std::string(config_home).size());
  return file;
}

// The files of every program: screenshots, and the settings file where the
// options define one. A program's own files follow in its page.
std::string files_section(const CLI::App& app, const std::string& command) {
  std::string out = ".SH FILES\n.TP\n" + italic(command + "-001.png") + ", " + italic(command + "-002.png") + " ...\n" +
                    roff("Screenshots that F12 saves, each under the first number not taken: in the window the "
                         "picture as seen, into the --out folder when given, else the pictures folder "
                         "(xdg-user-dir PICTURES, ~/Pictures where that names none); in the terminal into the "
                         "--out folder, the current one unless given.") + "\n";
  // The lookup gives null rather than throwing where a program defines no --config, and the
  // section then ends with the screenshots.
  const CLI::Option* config = app.get_option_no_throw("--config");
  if (config == nullptr) return out;
  const std::string file = config->get_default_str();
  const std::string option = config_option(config);
  std::string what = sentence(config->get_description()) +
                     " Every option can be set in it, a line each, named as the long option without its dashes; "
                     "the command line wins.";
  // The note on the variable is added only when the path shown really contains it, that is, when
  // settings_place changed something.
  if (file != settings_place(file)) what += " $XDG_CONFIG_HOME is ~/.config where it is unset.";
  what += " " + option + " FILE reads another file instead.";
  // With no default path the entry is headed by the placeholder FILE, so the tag is never empty.
  return out + ".TP\n" + italic(file.empty() ? "FILE" : settings_place(file)) + "\n" + roff(what) + "\n";
}

}  // namespace

// Section 6 of the manual is for games and section 1 for user commands. help_footer prints this
// number in its "man" line, so it has to agree with where the page is installed.
int manual_section(const std::string& command) { return command == "tumbrix" ? 6 : 1; }

// Built on the first call and kept, so the reference stays valid. The numbers come from the
// runner's constants; the status is text because "128+N" stands for a range. Ctrl+C is signal 2,
// hence 130.
const std::vector<ExitStatusEntry>& exit_status_table() {
  static const std::vector<ExitStatusEntry> table = {
      {number(kExitEnded), "the program ended itself"},
      {number(kExitFailed), "a service failed (its report is on standard error) or a dump was not written"},
      {number(kExitUsage), "bad options, a bad key script or settings file, an output that can never be written, or no front-end could start"},
      {number(kExitRunFor), "--run-for stopped the run"},
      {number(kExitWaitText), "a wait-text of the key script was never met"},
      {number(kExitClosed), "the window was closed"},
      {"128+N", "signal N ended the run, every output written (130: Ctrl+C in the terminal)"},
  };
  return table;
}

// Describes the commands for readers and parses nothing, so a change to the script language has to
// be made here as well.
const std::vector<ScriptCommandEntry>& script_command_table() {
  static const std::vector<ScriptCommandEntry> table = {
      {"wait S", "S seconds of machine time pass"},
      {"wait-text \"TEXT\"", "machine time passes until TEXT shows within one row of the screen"},
      {"key NAME", "one key, by its name (below)"},
      {"key code A S", "a raw character code A and scan code S, each 0 to 255"},
      {"type \"TEXT\"", "a key a character, 50 ms of machine time apart"},
      {"snap NAME", "NAME.txt, NAME.bin, NAME.json and NAME.png into the --out folder"},
  };
  return table;
}

// Kept by hand in step with key_by_name, which raises longer names to capitals before matching;
// that is why any case works. A single character is taken exactly as written, so "a" and "A" are
// different keys. SPACE needs its name because the one-character form starts at code 33.
std::string script_key_names() {
  return "a printable character; SPACE, ENTER, ESC, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END, "
         "PGUP, PGDN, INS, DEL, F1 to F10, CTRL-A to CTRL-Z, ALT-A to ALT-Z, ALT-0 to ALT-9 (in any case).";
}

std::vector<HostKeyEntry> host_key_table() {
  std::vector<HostKeyEntry> out;
  // The window's, from the table its key handling reads; keys that do the
  // same in the same words share an entry ("F11, Alt+Enter").
  for (const HostKey& key : host_keys()) {
    // Only the last entry is compared, and the wording must match exactly. Pause and Ctrl+Shift+P
    // do the same thing but are described differently, so they stay two entries.
    if (!out.empty() && out.back().action == key.description) {
      out.back().keys += ", " + std::string(key.key);
    } else {
      out.push_back({"window", std::string(key.key), std::string(key.description)});
    }
  }
  // The terminal's, which it reads itself.
  out.push_back({"terminal", "Ctrl+C", "end the program as Ctrl+Break would (exit status 130)"});
  // The terminal's entries follow all of the window's, which keeps the groups whole for the
  // headings printed from this table.
  out.push_back({"terminal", "F12", "save a screenshot into the --out folder"});
  return out;
}

std::string help_footer(const CLI::App& app, const std::string& command) {
  std::ostringstream out;
  std::string frontend;
  for (const auto& entry : host_key_table()) {
    if (entry.frontend != frontend) {
      frontend = entry.frontend;
      // The blank line separates groups, so it is left out while nothing has been written yet.
      out << (out.tellp() > 0 ? "\n" : "") << "Host keys of the " << frontend << " (never given to the program):\n";
    }
    const std::string keys = "  " + entry.keys;
    // Actions start at column 20: "  F11, Alt+Enter" is 16 wide and gets 4 spaces. A label of 20
    // or more still gets one space, and the test keeps the unsigned subtraction from wrapping
    // round.
    out << keys << std::string(keys.size() < 20 ? 20 - keys.size() : 1, ' ') << entry.action << "\n";
  }
  out << "\nExit status:\n";
  for (const auto& entry : exit_status_table()) {
    const std::string status = "  " + entry.status;
    out << status << std::string(status.size() < 10 ? 10 - status.size() : 1, ' ') << entry.meaning << "\n";
  }
  if (const CLI::Option* config = app.get_option_no_throw("--config")) {
    const std::string file = config->get_default_str();
    // Shows the real path on this machine, unlike the manual, which names it through
    // settings_place.
    if (!file.empty()) out << "\nSettings file: " << file << " (another with " << config_option(config) << " FILE)\n";
  }
  out << "\nThe manual, with the key-script language: man " << manual_section(command) << " " << command << "\n";
  return out.str();
}

std::string manual_page(const CLI::App& app, const std::string& command, const std::string& page) {
  // Every section is built before the page is read, whether or not the page asks for it. The keys
  // are the names that marker lines use, so a new section needs both an entry here and a marker in
  // each page.
  const std::map<std::string, std::string> parts = {
      {"synopsis", synopsis_section(command)},     {"options", options_section(app)},
      {"frontends", frontends_section()},          {"key-scripts", script_section()},
      {"host-keys", host_keys_section()},          {"exit-status", exit_status_section()},
      {"files", files_section(app, command)},
  };
  std::map<std::string, int> used;
  std::istringstream in(page);
  std::string out, line;
  int number_of_line = 0;
  while (std::getline(in, line)) {
    ++number_of_line;
    // A marker is a roff comment, so the page source still formats without its generated parts.
    const std::string mark = ".\\\" <";
    if (line.compare(0, mark.size(), mark) == 0 && line.back() == '>') {
      // Takes the name between the brackets: ".\" <options>" has 13 characters and the mark 5, so
      // 13 - 5 - 1 = 7 characters remain, "options".
      const std::string name = line.substr(mark.size(), line.size() - mark.size() - 1);
      const auto it = parts.find(name);
      if (it == parts.end())
        throw std::runtime_error("line " + std::to_string(number_of_line) + ": no generated part '" + name + "'");
      // Goes in without an added newline, since each section already ends with one.
      out += it->second;
      ++used[name];
    } else {
      out += line + "\n";
    }
  }
  // A part left out or placed twice stops the build of the page instead of giving an incomplete
  // manual. Looking up a name that never appeared creates a count of 0, which fails the test as
  // well.
  for (const auto& [name, text] : parts)
    if (used[name] != 1) throw std::runtime_error("the page needs the line .\\\" <" + name + "> once");
  return out;
}

}  // namespace cga
