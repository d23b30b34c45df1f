// SPDX-License-Identifier: GPL-2.0-or-later
// The run-time services that the programs call, as plain functions.
//
// Numbers are single-precision, as in the programs. An optional argument
// left out (or passed as `keep`) keeps the service's current value. A
// failing service ends the program with a one-line report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cga {

inline constexpr std::nullopt_t keep = std::nullopt;
using Arg = std::optional<float>;

// How `print_text` and `print_number` leave the line.
enum class LineEnd { end, stay };
inline constexpr LineEnd end_line = LineEnd::end;
inline constexpr LineEnd stay = LineEnd::stay;

// Whether `input_line` adds "? " after its prompt.
enum class QuestionMark { none, add };
inline constexpr QuestionMark no_question = QuestionMark::none;
inline constexpr QuestionMark with_question = QuestionMark::add;

// --- screen
void set_screen(float mode, Arg colour_switch = keep, Arg active_page = keep, Arg visual_page = keep);  // clears
void set_width(float columns);                                   // 40 or 80; clears
void set_color(Arg a = keep, Arg b = keep, Arg c = keep);        // text: fore, back, border; mode 1: background, palette
void set_text_viewport();                                        // the whole screen
void set_text_viewport(float top, float bottom);                 // rows for output, scrolling and clearing
void clear_screen();                                             // the viewport (graphics: all); cursor to its first row
void locate(Arg row = keep, Arg column = keep, Arg cursor = keep);  // cursor 0 hides, 1 shows
void print_text(const std::string& text, LineEnd line = end_line);
void print_number(float value, LineEnd line = end_line);         // " 12 ", "-3.5 "
void print_tab(float column);                                    // blanks up to the column
float char_at(float row, float column);                          // the code shown in that cell

// --- keyboard
std::string inkey();                                             // "", the key, or 0 and scan code
void input_line(const std::string& prompt, QuestionMark question, std::string& into);
void input_line(const std::string& prompt, QuestionMark question, float& into);

// --- the program's data list
void read_data(float& into);
void read_data(std::string& into);

// --- text
std::string char_of(float code);
float code_of(const std::string& text);                          // code of the first character
float length_of(const std::string& text);
std::string concat(const std::string& a, const std::string& b);
std::string left_text(const std::string& text, float count);
std::string mid_text(const std::string& text, float start, Arg count = keep);  // start from 1; rest of the text
std::string right_text(const std::string& text, float count);

// --- numbers
float random();                                                  // 0 to below 1, the same sequence every run
float int_part(float x);                                         // floor
int16_t to_integer(float x);                                     // nearest; halves away from zero
float square_root(float x);

// --- sound
void sound(float hertz, float ticks);                            // after the previous tone; ticks of 1/18.2 s

// --- memory and ports
void set_segment(float segment);
void poke(float offset, float value);
void port_out(float port, float value);

// --- graphics (modes 1 and 2; pixels from (0, 0) at the top left, colour -1 is a colour left out)
enum class LineForm { line, box, filled_box };                   // box: the outline; filled_box: solid
void draw_circle(float x, float y, float radius, Arg colour = keep, Arg start = keep, Arg end = keep,
                 Arg aspect = keep);                             // radians counter-clockwise; aspect 5/6 (mode 2: 5/12)
void paint(float x, float y, Arg colour = keep, Arg border = keep);  // fills up to the border colour
void draw_line(float x1, float y1, float x2, float y2, Arg colour = keep, LineForm form = LineForm::line);  // clipped
float read_pixel(float x, float y);                              // the pixel's colour; -1 off the screen

// --- files (DOS names in the current directory, any case)
void save_memory(const std::string& name, float offset, float length);  // bytes of the current segment
void load_memory(const std::string& name, Arg offset = keep);    // back where saved, or at `offset`

// --- time and the program
void count_pause(float count);                                   // an empty loop from 1 to count
[[noreturn]] void end_program();                                 // back to DOS; the screen stays
void screen_prelude();                                           // no effect relied on
void plot_prelude();                                             // no effect relied on

}  // namespace cga
