// What a run leaves behind: the screen as text, the video memory, the state
// as JSON and the frame as PNG (the tone log and the WAV file are written
// as the run goes: runner/tone_files.h).
#pragma once

#include <string>

#include "machine/machine.h"
#include "output/output_file.h"
#include "runtime/runtime.h"

namespace cga {

struct RunStatus {
  bool ended = false;     // the program has ended
  std::string report;     // a failing service's report
};

std::string screen_text(const Machine& machine);                 // UTF-8, a line a row
std::string state_json(const Machine& machine, const Runtime& runtime, const RunStatus& status);

// Each throws std::runtime_error (OutputError) with a one-line message when
// the file cannot be written; every file goes through the safe writer
// (write_file, output/output_file.h), so a failure never leaves half a file.
void write_png(const std::string& path, const Machine& machine);
// A screenshot the user asked for (F12): NAME-001.png, -002 and on in
// `folder`, the first name not taken, so no earlier one is overwritten.
// Returns the file's path.
std::string write_numbered_screenshot(const std::string& folder, const std::string& name, const Machine& machine);
// NAME.txt, NAME.bin, NAME.json and NAME.png in `folder`.
void write_snapshot(const std::string& folder, const std::string& name, const Machine& machine,
                    const Runtime& runtime, const RunStatus& status);

}  // namespace cga
