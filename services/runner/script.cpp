#include "runner/script.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "display/cp437.h"
#include "machine/pc_keys.h"

namespace cga {

namespace {

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A double-quoted argument; \" and \\ stand for themselves.
std::string quoted(const std::string& rest, const std::string& where) {
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
    throw ScriptError(where + "the text must be in double quotes");
  std::string out;
  for (size_t i = 1; i + 1 < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 2 < rest.size()) {
      out += rest[++i];
    } else if (rest[i] == '"') {
      throw ScriptError(where + "a quote inside the text must be written \\\"");
    } else {
      out += rest[i];
    }
  }
  const auto bytes = utf8_to_cp437(out);
  if (!bytes) throw ScriptError(where + "the text has a character that code page 437 lacks");
  return *bytes;
}

int byte_number(const std::string& word, const std::string& where) {
  size_t used = 0;
  int value = -1;
  try {
    value = std::stoi(word, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != word.size() || value < 0 || value > 255)
    throw ScriptError(where + "'" + word + "' is not a code from 0 to 255");
  return value;
}

}  // namespace

std::vector<ScriptCommand> parse_script(const std::string& text, const std::string& source) {
  std::vector<ScriptCommand> commands;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    std::string line = trim(raw);
    // A # begins a comment, unless it is inside quotes or is the key itself.
    bool in_quotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) in_quotes = !in_quotes;
      if (line[i] == '#' && !in_quotes && !(i > 0 && line.compare(0, 4, "key ") == 0 && i == 4)) {
        line = trim(line.substr(0, i));
        break;
      }
    }
    if (line.empty()) continue;
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space));
    ScriptCommand command{ScriptCommand::Kind::wait, number, 0, {}, {}};
    if (word == "wait") {
      char* end = nullptr;
      command.seconds = std::strtod(rest.c_str(), &end);
      if (rest.empty() || *end != '\0' || !std::isfinite(command.seconds) || command.seconds < 0)
        throw ScriptError(where + "wait needs a number of seconds, not '" + rest + "'");
    } else if (word == "wait-text") {
      command.kind = ScriptCommand::Kind::wait_text;
      command.text = quoted(rest, where);
      if (command.text.empty()) throw ScriptError(where + "wait-text needs a text");
    } else if (word == "key") {
      command.kind = ScriptCommand::Kind::key;
      std::istringstream words(rest);
      std::string first, a, s, extra;
      words >> first;
      if (first == "code") {
        words >> a >> s;
        if (a.empty() || s.empty() || (words >> extra)) throw ScriptError(where + "key code needs a character code and a scan code");
        command.key = {static_cast<uint8_t>(byte_number(a, where)), static_cast<uint8_t>(byte_number(s, where))};
      } else if (rest.empty() || !key_by_name(rest, command.key)) {
        throw ScriptError(where + "unknown key '" + rest + "'");
      }
    } else if (word == "type") {
      for (char c : quoted(rest, where)) {
        ScriptCommand key{ScriptCommand::Kind::key, number, 0, {}, pc_keys::for_character(static_cast<uint8_t>(c))};
        if (!commands.empty() && commands.back().kind == ScriptCommand::Kind::key && commands.back().line == number)
          commands.push_back(ScriptCommand{ScriptCommand::Kind::wait, number, 0.05, {}, {}});
        commands.push_back(key);
      }
      continue;
    } else if (word == "snap") {
      command.kind = ScriptCommand::Kind::snap;
      command.text = rest;
      // A plain name: snapshots go into the --out folder and nowhere else.
      if (rest.empty() || rest.find_first_of("/\\") != std::string::npos || rest == "." || rest == "..")
        throw ScriptError(where + "snap needs a plain file name without a folder");
    } else {
      throw ScriptError(where + "unknown command '" + word + "'");
    }
    commands.push_back(command);
  }
  return commands;
}

std::vector<ScriptCommand> load_script(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError(path + ": cannot read the key script");
  std::ostringstream text;
  text << in.rdbuf();
  return parse_script(text.str(), path);
}

}  // namespace cga
