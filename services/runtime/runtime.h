// SPDX-License-Identifier: GPL-2.0-or-later
// The state behind the services: what the PC's video BIOS and the language
// run-time keep (mode, cursor, viewport, colours), the random sequence and the
// data list, over one `Machine`. Programs reach the current runtime through
// `Runtime::current()`, set for the length of a run by `Runtime::Scope`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/program.h"

namespace cga {

// A failing service: the one-line report names the service and the fault.
class ServiceError : public std::runtime_error {
 public:
  ServiceError(const std::string& service, const std::string& fault) : std::runtime_error(service + ": " + fault) {}
};

// Thrown by `end_program` to unwind the program back to the runner. It is not
// a std::exception, so nothing but the runner catches it.
struct ProgramEnded {};

// Machine time that every service call costs, so that programs move at the
// pace of the original machine (checked against the game's ball speed).
inline constexpr uint64_t kServiceCostUs = 4000;
// A counting pause runs 1500 counts a second.
inline constexpr double kCountsPerSecond = 1500.0;

// The cursor, viewport and colours as the state dump reports them.
struct TextState {
  int mode = 0;          // 0 text, 1 320x200, 2 640x200
  int columns = 80;
  int row = 1;           // 1-based; column may be columns + 1 after the last column was written
  int column = 1;
  bool cursor_visible = true;
  int top = 1;           // viewport rows, inclusive
  int bottom = 25;
  int foreground = 7;
  int background = 0;
};

class Runtime;
// The runtime of the run in progress on this thread, set by Runtime::Scope.
extern constinit thread_local Runtime* current_runtime;

class Runtime {
 public:
  Runtime(Machine& machine, const DataList* data);

  // The runtime of the run in progress; a service called outside a run fails.
  // Every service asks, so it is inline and the failure out of line.
  static Runtime& current() {
    if (current_runtime == nullptr) [[unlikely]] no_run();
    return *current_runtime;
  }
  class Scope {
   public:
    explicit Scope(Runtime& runtime);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Runtime* previous_;
  };
  [[noreturn]] static void no_run();

  Machine& machine() { return machine_; }
  const TextState& text() const { return text_; }

  // Every service starts here: the call's machine time passes first.
  void charge() { machine_.advance(kServiceCostUs); }
  static Runtime& enter() {
    Runtime& rt = current();
    rt.charge();
    return rt;
  }

  // Writes a report as the machine shows a message: on a line of its own at
  // the cursor, in the current colours. Costs no time and never fails.
  void show_report(const std::string& report);

  // --- screen (screen.cpp)
  void set_screen(int mode, int colour_switch, int active_page, int visual_page);
  void set_width(int columns);
  void set_text_colours(int foreground, int background);
  void set_border(int colour);
  void set_graphics_colours(int background, int palette);
  void set_viewport(int top, int bottom);
  void clear_viewport();
  void move_cursor(int row, int column);
  void show_cursor(bool visible);
  int page_columns() const { return text_.columns; }

  // --- text output (output.cpp)
  void write(const std::string& bytes);  // with the control codes
  void line_end();
  void tab_to(int column);
  int char_at(int row, int column) const;

  // --- keyboard (input.cpp)
  std::string take_key();
  std::string read_line();  // echoes, Backspace, Enter; at most 255 characters

  // --- the random sequence and the data list
  float next_random();
  const DataItem& next_data(const char* service);

  // Lets the time of `passes` counts of an empty loop pass. The counts add
  // up across calls, so 30000 pauses of one count take exactly 20 seconds.
  void pause_counts(uint64_t passes);

  // --- memory
  int segment() const { return segment_; }
  void set_segment(int segment) { segment_ = segment; }

  // --- the fill's working rows and seeds (graphics_paint.cpp), kept from
  // one `paint` to the next so that a fill allocates nothing after the first.
  struct FillBuffers {
    std::vector<uint64_t> rows;  // per row: the mask of its filled pixels (all clear between fills)
    // Filled runs whose neighbours are still to be looked at: a row, its
    // places, the way it was found and the places of the run it was found from.
    std::vector<std::array<int16_t, 6>> spans;
  };
  FillBuffers& fill_buffers() { return fill_buffers_; }

 private:
  uint8_t text_attribute() const;
  void put_glyph(uint8_t code);
  void put_cell(int row, int column, uint8_t code);
  void put_graphics_cell(int row, int column, uint8_t code);
  void blank_rows(int first, int last);
  void scroll_up();
  void next_row();
  void sync_cursor();
  int cell_offset(int row, int column) const;

  Machine& machine_;
  const DataList* data_;
  size_t data_position_ = 0;
  TextState text_;
  int page_offset_ = 0;     // byte offset of the page written to
  int segment_ = -1;        // none set yet
  uint64_t random_state_;
  uint64_t counts_paused_ = 0;  // every count of every pause so far
  uint64_t paused_us_ = 0;      // their time, rounded to the microsecond
  FillBuffers fill_buffers_;
};

// Conversions of numeric arguments: nearest whole number (halves away from
// zero), refused with a report when outside lo..hi.
int whole_argument(const char* service, const char* what, float value, int lo, int hi);
// The printed form of a number without its blanks ("12", "-3.5", "1.5E+07").
std::string number_text(float value);
// A typed number: optional blanks, a sign, digits with a point, an exponent.
std::optional<float> parse_number(const std::string& text);

}  // namespace cga
