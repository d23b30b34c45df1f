// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a program headlessly, in this process, from a key script, and hands
// back everything the run left: exit status, screen text, state, video
// memory, tones and standard streams.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/program.h"
#include "runtime/runtime.h"

namespace cga::test {

struct RunResult {
  int status = -1;
  std::vector<std::string> rows;   // UTF-8, one string a row, full width
  nlohmann::json state;
  std::string memory;              // the 16384 bytes of video memory
  std::string tones;               // the tone log
  std::string err;                 // standard error
  std::string folder;              // where the dumps and snapshots are
  std::string row(int number) const { return rows.at(static_cast<size_t>(number - 1)); }  // from 1
  uint8_t byte(int offset) const { return static_cast<uint8_t>(memory.at(static_cast<size_t>(offset))); }
  // Character and attribute of a text cell (row and column from 1) in the
  // standard layout from offset 0.
  uint8_t char_at(int row, int column) const { return byte(((row - 1) * columns() + column - 1) * 2); }
  uint8_t attr_at(int row, int column) const { return byte(((row - 1) * columns() + column - 1) * 2 + 1); }
  int columns() const { return state.at("columns").get<int>(); }
};

// The tones a speaker makes, as a listener hears them.
struct ToneRecorder : ToneListener {
  std::vector<Tone> tones;
  void on_tone(const Tone& tone) override { tones.push_back(tone); }
};

// Services called directly, outside a run, on a machine of the test's own;
// `heard` has every tone of its speaker.
struct ServiceBench {
  Machine machine;
  Runtime runtime{machine, nullptr};
  Runtime::Scope scope{runtime};
  ToneRecorder heard;
  ServiceBench() { machine.speaker().add_listener(&heard); }
  ~ServiceBench() { machine.speaker().remove_listener(&heard); }
  const VideoAdapter& video() const { return machine.video(); }
};

// `script` is the key script's text; `args` are further runner options
// (for example "--run-for", "30"). The dumps land in a fresh folder.
RunResult run(const Program& program, const std::string& script, const std::vector<std::string>& args = {});

// A fresh empty folder under the test temporary directory.
std::string fresh_folder();
std::string read_file(const std::string& path);

// The user that the checks of a folder or a file this user may not write
// run as: nobody (65534), when the tests run as root, who may write
// anything; else this user.
inline constexpr unsigned kUnprivilegedId = 65534;
// Gives `path` to that user (when the tests run as root), so that its mode
// alone says what the user may do with it.
void give_to_unprivileged(const std::string& path);
// Runs `check` as that user in a child process (fork, then setgid and
// setuid when root), so that root's own run of the suite makes the same
// checks; the child's failures fail the calling test.
void as_unprivileged(const std::function<void()>& check);

}  // namespace cga::test
