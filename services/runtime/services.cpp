// SPDX-License-Identifier: GPL-2.0-or-later
// The program-facing services of the screen, keyboard, data list, text,
// sound, memory and ports. Each one charges its machine time, checks its
// arguments, and leaves the work to the runtime.
#include "runtime/services.h"

#include <cmath>

#include "runtime/runtime.h"

namespace cga {

namespace {

// Entry points that turn a program's single-precision arguments into changes of the current
// thread's runtime and its machine. Except in count_pause, machine time passes before anything is
// checked, so a refused call has still cost its 4000 microseconds. Arguments that must be whole
// are then rounded and range checked; one left out takes the fallback its caller supplies, which
// is not checked again. A refusal leaves as a ServiceError. Poking, port output and sound act on
// the machine directly, and poking depends on an earlier set_segment.
int whole(const char* service, const char* what, const Arg& value, int current, int lo, int hi) {
  return value ? whole_argument(service, what, *value, lo, hi) : current;
}

// The segment poke insists on. It is only compared with the chosen segment and takes no part in
// working out an address.
constexpr int kVideoSegment = 0xB800;

}  // namespace

// --- screen

void set_screen(float mode, Arg colour_switch, Arg active_page, Arg visual_page) {
  Runtime& rt = Runtime::enter();
  const int m = whole_argument("set_screen", "mode", mode, 0, 2);
  const int sw = whole("set_screen", "colour switch", colour_switch, 0, -32768, 32767);
  // The page count follows the width still in force, since a text mode keeps it: pages 0 to 7 at
  // 40 columns, 0 to 3 at 80. A graphics mode accepts page 0 alone.
  const int pages = m != 0 ? 1 : rt.text().columns == 40 ? 8 : 4;
  const int active = whole("set_screen", "active page", active_page, 0, 0, pages - 1);
  // The visual page falls back to the active page just checked, not to the page now on show, so
  // naming only an active page also displays it.
  const int visual = whole("set_screen", "visual page", visual_page, active, 0, pages - 1);
  rt.set_screen(m, sw, active, visual);
}

void set_width(float columns) {
  Runtime& rt = Runtime::enter();
  const int c = whole_argument("set_width", "width", columns, 40, 80);
  // The range check rounds and lets through values in between: 79.6 becomes 80 and is accepted,
  // while 60 passes the range and is refused here.
  if (c != 40 && c != 80) throw ServiceError("set_width", "width " + number_text(columns) + " is not 40 or 80");
  rt.set_width(c);
}

// The meaning of the three arguments depends on the mode. In both branches the checks finish
// before a setter runs, so a refused argument leaves the colours as they were.
void set_color(Arg a, Arg b, Arg c) {
  Runtime& rt = Runtime::enter();
  const TextState& t = rt.text();
  if (t.mode == 2) throw ServiceError("set_color", "not available in mode 2");
  if (t.mode == 1) {
    const VideoAdapter& v = rt.machine().video();
    const int background = whole("set_color", "background", a, v.color_select & 0x0F, 0, 15);
    // The palette in force is read back from bit 5 of the colour register. Values up to 255 are
    // accepted, but the runtime keeps only the lowest bit, so 3 selects the same palette as 1.
    const int palette = whole("set_color", "palette", b, (v.color_select >> 5) & 1, 0, 255);
    if (c) throw ServiceError("set_color", "mode 1 takes a background and a palette only");
    rt.set_graphics_colours(background, palette);
    return;
  }
  const int foreground = whole("set_color", "foreground", a, t.foreground, 0, 31);
  const int background = whole("set_color", "background", b, t.background, 0, 15);
  const int border = whole("set_color", "border", c, rt.machine().video().border(), 0, 15);
  rt.set_text_colours(foreground, background);
  rt.set_border(border);
}

void set_text_viewport() {
  Runtime::enter().set_viewport(1, 25);
}

// Equal rows are allowed and give a viewport one row high. Setting the viewport also moves the
// cursor to column 1 of its top row.
void set_text_viewport(float top, float bottom) {
  Runtime& rt = Runtime::enter();
  const int t = whole_argument("set_text_viewport", "top", top, 1, 25);
  const int b = whole_argument("set_text_viewport", "bottom", bottom, 1, 25);
  if (b < t) throw ServiceError("set_text_viewport", "bottom " + std::to_string(b) + " is above top " + std::to_string(t));
  rt.set_viewport(t, b);
}

void clear_screen() { Runtime::enter().clear_viewport(); }

void locate(Arg row, Arg column, Arg cursor) {
  Runtime& rt = Runtime::enter();
  const TextState& t = rt.text();
  const int r = whole("locate", "row", row, t.row, 1, 25);
  // After the last column is written the column may stand one past the row, 81 of 80. Left out, it
  // is brought back to 80 so that the cursor stays on a real cell.
  const int c = whole("locate", "column", column, std::min(t.column, t.columns), 1, t.columns);
  const int show = whole("locate", "cursor", cursor, t.cursor_visible ? 1 : 0, 0, 1);
  rt.move_cursor(r, c);
  // t refers to the live state, but move_cursor leaves the visibility alone, so this still
  // compares with the setting from before the call. The cursor register is written only on a
  // change.
  if (show != (t.cursor_visible ? 1 : 0)) rt.show_cursor(show == 1);
}

void print_text(const std::string& text, LineEnd line) {
  Runtime& rt = Runtime::enter();
  rt.write(text);
  if (line == LineEnd::end) rt.line_end();
}

void print_number(float value, LineEnd line) {
  Runtime& rt = Runtime::enter();
  const std::string digits = number_text(value);
  // number_text gives no blanks, so the place of the sign is filled here: 12 prints as " 12 " and
  // -3.5 as "-3.5 ".
  rt.write((value < 0 ? "" : " ") + digits + " ");
  if (line == LineEnd::end) rt.line_end();
}

// The wrap works on a count from 0: at 80 columns, 85 becomes 84 % 80 + 1 = 5, and 80 stays 80
// where a plain remainder would give 0.
void print_tab(float column) {
  Runtime& rt = Runtime::enter();
  const int c = whole_argument("print_tab", "column", column, 1, 255);
  // Beyond the row's width the column counts on from the next rows.
  rt.tab_to((c - 1) % rt.page_columns() + 1);
}

float char_at(float row, float column) {
  Runtime& rt = Runtime::enter();
  const int r = whole_argument("char_at", "row", row, 1, 25);
  const int c = whole_argument("char_at", "column", column, 1, rt.text().columns);
  return static_cast<float>(rt.char_at(r, c));
}

// --- keyboard

std::string inkey() { return Runtime::enter().take_key(); }

void input_line(const std::string& prompt, QuestionMark question, std::string& into) {
  Runtime& rt = Runtime::enter();
  rt.write(prompt + (question == QuestionMark::add ? "? " : ""));
  into = rt.read_line();
}

// Asks until a reply parses as a number. The caller's variable is untouched until then, and the
// service time is charged once, however many times the question is repeated.
void input_line(const std::string& prompt, QuestionMark question, float& into) {
  Runtime& rt = Runtime::enter();
  for (;;) {
    rt.write(prompt + (question == QuestionMark::add ? "? " : ""));
    const auto value = parse_number(rt.read_line());
    if (value) {
      into = *value;
      return;
    }
    // A reply that is not a number: say so, and ask the same question again.
    rt.write("?Not a number - type it again");
    rt.line_end();
  }
}

// --- data list

void read_data(float& into) {
  // next_data moves past the item before its type is looked at, so a text item refused here has
  // already been used up.
  Runtime& rt = Runtime::enter();
  const DataItem& item = rt.next_data("read_data");
  if (item.is_text()) throw ServiceError("read_data", "item \"" + item.text() + "\" is text, not a number");
  into = item.number();
}

void read_data(std::string& into) {
  Runtime& rt = Runtime::enter();
  const DataItem& item = rt.next_data("read_data");
  // Unlike the numeric form this accepts both kinds of item; a number arrives in its printed form,
  // without blanks.
  into = item.is_text() ? item.text() : number_text(item.number());
}

// --- sound

void sound(float hertz, float ticks) {
  Runtime& rt = Runtime::enter();
  // The NaN test has to be separate, because a NaN fails both comparisons and would pass as in
  // range. Fractions are kept, not rounded.
  if (std::isnan(hertz) || hertz < 37 || hertz > 32767)
    throw ServiceError("sound", "frequency " + number_text(hertz) + " is outside 37 to 32767");
  if (std::isnan(ticks) || ticks < 1 || ticks > 65535)
    throw ServiceError("sound", "duration " + number_text(ticks) + " is outside 1 to 65535 ticks");
  Machine& m = rt.machine();
  // Machine time moves to the end of the previous tone first, so that the start time read below
  // comes after it and tones do not overlap.
  m.advance_to(m.speaker().busy_until());
  // Worked out in double and 64 bits: 65535 ticks of 1/18.2 s are about 3.6 billion microseconds,
  // more than a float holds exactly or a signed 32-bit integer holds at all.
  const auto length = static_cast<uint64_t>(std::llround(static_cast<double>(ticks) * Speaker::kTickSeconds * 1e6));
  m.speaker().play(m.now_us(), length, static_cast<double>(hertz));
}

// --- memory and ports

void set_segment(float segment) {
  Runtime& rt = Runtime::enter();
  rt.set_segment(whole_argument("set_segment", "segment", segment, 0, 65535));
}

void poke(float offset, float value) {
  Runtime& rt = Runtime::enter();
  const int o = whole_argument("poke", "offset", offset, 0, 65535);
  const int b = whole_argument("poke", "value", value, 0, 255);
  // The runtime's segment starts at -1, so a poke before any set_segment is refused here too.
  if (rt.segment() != kVideoSegment) throw ServiceError("poke", "only the screen memory (segment B800) can be written");
  // Offsets are valid as 16-bit numbers up to 65535, but only 0 to 16383 index the video memory;
  // without this test the write below would run past its end.
  if (o >= kVideoMemorySize) throw ServiceError("poke", "offset " + std::to_string(o) + " is beyond the 16384 bytes of screen memory");
  rt.machine().video().memory[static_cast<size_t>(o)] = static_cast<uint8_t>(b);
}

void port_out(float port, float value) {
  Runtime& rt = Runtime::enter();
  const int p = whole_argument("port_out", "port", port, 0, 65535);
  const int b = whole_argument("port_out", "value", value, 0, 255);
  rt.machine().port_out(static_cast<uint16_t>(p), static_cast<uint8_t>(b));
}

// --- time and the program

void count_pause(float count) {
  // The loop runs once for each whole count from 1 up to `count`: the
  // conversion's truncation is the floor of a positive count (std::floor is
  // no instruction without SSE4.1, and a program calls this in a loop).
  Runtime::current().pause_counts(count >= 1 ? static_cast<uint64_t>(count) : 0);
}

// Leaves by exception, so the destructors of the program's objects run on the way out and control
// does not return to the caller.
void end_program() {
  Runtime::enter();
  throw ProgramEnded{};
}

// Both preludes stood for set-up that the PC needed; here they only take
// their service's time.
void screen_prelude() { Runtime::enter(); }
void plot_prelude() { Runtime::enter(); }

}  // namespace cga
