// SPDX-License-Identifier: GPL-2.0-or-later
// TUMBRIX: a ball sweeps to and fro along row 2 of a 40-column text screen;
// the space bar drops it through a field of pegs, each of which knocks it one
// column to a random side, into one of 13 coloured buckets worth 5, 10 or 25
// points, a random bonus of 50 to 99, or the end of the game (the X buckets).
// The best score of the run is shown beside the score and never stored.
#include "tumbrix/tumbrix.h"

#include <array>
#include <string>

#include "runtime/runtime.h"
#include "runtime/services.h"

namespace cga::tumbrix {

namespace {

// The constant data list: `bucket_table` (first column, last column, colour,
// points), then `block_table` (colour, width), then `label_line`.
const DataList data = {
    2,  2,  4, 0,   3,  7,  2, 5,   8,  8,  4, 0,   9,  12, 1, 10,
    13, 16, 4, 0,   17, 19, 6, 25,  20, 21, 3, 50,  22, 24, 6, 25,
    25, 28, 4, 0,   29, 32, 1, 10,  33, 33, 4, 0,   34, 38, 2, 5,
    39, 39, 4, 0,
    4, 1,  2, 5,  4, 1,  1, 4,  4, 4,  6, 3,  3, 2,
    6, 3,  4, 4,  1, 4,  4, 1,  2, 5,  4, 1,
    " X  5  X 10  X  25 ?? 25  X  10 X  5  X",
};

struct Bucket {
  float first_column = 0;
  float last_column = 0;
  float colour = 0;
  float points = 0;
};

struct Block {
  float colour = 0;
  float width = 0;
};

float high_score = 0;
float score = 0;
std::string key;
const std::string title_text = "Tumbrix";
const std::string credit_line_1 = "Ball-drop game.";
const std::string credit_line_2 = "A game of pegs, buckets, luck";
const std::string credit_line_3 = "For the colour adapter";
std::string ball_char;
std::string blank;
std::string peg_unit;
std::string peg_pattern;
std::array<Bucket, 13> bucket_table;
std::array<Block, 13> block_table;
std::string label_line;

// --- the status line on row 1

// How much of row 1 is still free for the status line being written.
float status_room = 0;

// The status line is written from column 6 as the game always wrote it. Only
// once the two numbers together have more than 8 digits would it pass
// column 40 and wrap into row 2, the ball's row; from then on it is cut at
// column 40 instead: a text is cut to the room left, a number that does not
// fit whole is left out, and so is everything after a cut.
void begin_status_line() {
  locate(1, 6);
  set_color(1, keep, keep);
  status_room = 35;
}

void write_status_text(const std::string& text, LineEnd line = stay) {
  if (status_room <= 0) return;
  const auto length = static_cast<float>(text.size());
  if (length <= status_room) {
    print_text(text, line);
    status_room = status_room - length;
  } else {
    print_text(left_text(text, status_room), line);
    status_room = 0;
  }
}

// The room `print_number` takes: the number's printed form and its blanks,
// worked out without a service, whose time would slow the count of points.
float printed_width(float n) { return static_cast<float>(number_text(n).size()) + (n < 0 ? 1.0f : 2.0f); }

void write_status_number(float n) {
  if (status_room <= 0) return;
  const float width = printed_width(n);
  if (width > status_room) {
    status_room = 0;
    return;
  }
  print_number(n, stay);
  status_room = status_room - width;
}

// --- scoring and the end of a game

// Counts the points of the bucket under `landing_col`; false when the ball
// landed in an X bucket and the game is over.
bool score_landing(float landing_col) {
  float points = 0;
  for (const Bucket& bucket : bucket_table) {
    if (bucket.first_column <= landing_col && bucket.last_column >= landing_col) {
      set_color(keep, keep, bucket.colour);
      points = bucket.points;
      break;
    }
  }
  if (points == 50) points = points + random() * 50;
  if (points == 0) return false;
  const float limit = points - 1;
  for (float counted = 0; counted <= limit; counted = counted + 1) {
    sound(to_integer(5 * points + 500), 1);
    if (counted > 50) set_color(keep, keep, to_integer(random() * 15));
    score = score + 1;
    if (score > high_score) high_score = score;
    begin_status_line();
    write_status_text("High score:");
    write_status_number(high_score);
    write_status_text("   Score:");
    write_status_number(score);
    write_status_text("   ");
  }
  return true;
}

void sound_game_over() {
  for (float step = 70; step >= 20; step = step - 1) sound(to_integer(5 * step), 1);
}

// --- one ball

float play_ball() {
  float ball_col = int_part(random() * 30) + 5;
  float ball_row = 2;
  float direction = +1;
  for (;;) {
    locate(ball_row, ball_col);
    print_text(ball_char, stay);
    count_pause(10);
    key = inkey();
    if (key == blank) break;
    locate(ball_row, ball_col);
    print_text(blank, stay);
    if (ball_col == 2 || ball_col == 39) {
      direction = -direction;
      sound(3300, 1);
    }
    ball_col = ball_col + direction;
  }
  for (;;) {
    const float saved_col = ball_col;
    locate(ball_row, ball_col);
    print_text(ball_char, stay);
    count_pause(50);
    locate(ball_row, ball_col);
    print_text(blank, stay);
    ball_row = ball_row + 1;
    if (ball_row == 22) return ball_col;
    const float cell_code = char_at(ball_row, ball_col);
    if (cell_code != 46) continue;
    sound(1000, 1);
    for (;;) {
      float side_step = 0;
      while (side_step == 0) side_step = int_part(random() * 3) - 1;
      ball_col = ball_col + side_step;
      if (ball_col >= 2 && ball_col <= 39) break;
      ball_col = saved_col;
    }
  }
}

// --- the game's spine

void build_tables() {
  for (int unit = 1; unit <= 14; ++unit) peg_pattern = concat(peg_pattern, peg_unit);
  peg_pattern = concat(".", peg_pattern);
  for (Bucket& bucket : bucket_table) {
    read_data(bucket.first_column);
    read_data(bucket.last_column);
    read_data(bucket.colour);
    read_data(bucket.points);
  }
  for (Block& block : block_table) {
    read_data(block.colour);
    read_data(block.width);
  }
}

void show_title_screen() {
  set_color(14, 6, 4);
  clear_screen();
  print_tab(9);
  print_text(title_text);
  print_tab(9);
  print_text(credit_line_1);
  print_text("");
  print_tab(9);
  print_text(credit_line_2);
  print_tab(9);
  print_text(credit_line_3);
  print_text("");
  print_text("Press space bar to drop ball in bucket, going in `X' bucket will end game.");
  print_text("");
  count_pause(15000);
}

void draw_field() {
  clear_screen();
  set_color(0, keep, keep);
  locate(3, 1, 0);
  for (int band = 1; band <= 6; ++band) {
    print_text(blank, stay);
    print_text(mid_text(peg_pattern, 2, 38));
    print_text(blank, stay);
    print_text(mid_text(peg_pattern, 3, 38));
    print_text(blank, stay);
    print_text(mid_text(peg_pattern, 4, 38));
  }
  print_text("");
  for (int bucket_row = 22; bucket_row <= 24; ++bucket_row) {
    print_text(blank, stay);
    for (const Block& block : block_table) {
      set_color(block.colour, keep, keep);
      for (float cell = 1; cell <= block.width; cell = cell + 1) print_text(char_of(219), stay);
    }
    // The last bucket row stays on its line: ending it would scroll the screen.
    if (bucket_row < 24) print_text("");
  }
  read_data(label_line);
  set_color(1, keep, keep);
  locate(25, 1);
  print_text(label_line, stay);
}

void await_space_or_quit() {
  for (;;) {
    key = inkey();
    if (key == "Q" || key == "q") {
      clear_screen();
      end_program();
    }
    if (key == blank) return;
  }
}

void new_game() {
  score = 0;
  set_color(keep, keep, 2);
  begin_status_line();
  write_status_text("High score:");
  write_status_number(high_score);
  write_status_text("   Score: 0   ", end_line);
}

void main_routine() {
  set_width(40);
  set_color(14, 6, 4);
  clear_screen();
  high_score = 0;
  score = 0;
  ball_char = "*";
  blank = char_of(32);
  peg_unit = concat(concat(blank, blank), ".");
  peg_pattern = "";
  build_tables();

  show_title_screen();
  draw_field();

  locate(12, 6);
  print_text("Press <SPACE BAR> to begin or");
  locate(13, 16);
  print_text("<Q> to quit", stay);
  await_space_or_quit();
  locate(12, 6);
  set_color(0, keep, keep);
  print_text(blank, stay);
  print_text(left_text(peg_pattern, 30));
  print_text(blank, stay);
  print_text(mid_text(peg_pattern, 3, 34));

  for (;;) {
    new_game();
    for (;;) {
      const float landing_col = play_ball();
      if (!score_landing(landing_col)) break;
    }
    sound_game_over();
    locate(11, 16);
    print_text("Game Over");
    locate(12, 6);
    print_text("Press <SPACE> to play again");
    locate(13, 13);
    print_text("or <Q> to quit.");
    await_space_or_quit();
    locate(11, 8);
    set_color(0, keep, keep);
    print_text(mid_text(peg_pattern, 4, 18));
    print_text(blank, stay);
    print_text(mid_text(peg_pattern, 2, 33));
    print_text(blank, stay);
    print_text(mid_text(peg_pattern, 3, 34));
  }
}

}  // namespace

const Program program{"TUMBRIX", &main_routine, &data};

}  // namespace cga::tumbrix
