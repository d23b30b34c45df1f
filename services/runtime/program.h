// SPDX-License-Identifier: GPL-2.0-or-later
// What a program hands to the runner: its name, its main routine and its
// constant data list for `read_data`.
#pragma once

#include <string>
#include <vector>

namespace cga {

// One item of a program's data list: a number or a text.
class DataItem {
 public:
  DataItem(int number) : number_(static_cast<float>(number)) {}
  DataItem(double number) : number_(static_cast<float>(number)) {}
  DataItem(const char* text) : text_(text), is_text_(true) {}
  bool is_text() const { return is_text_; }
  float number() const { return number_; }
  const std::string& text() const { return text_; }

 private:
  float number_ = 0;
  std::string text_;
  bool is_text_ = false;
};

using DataList = std::vector<DataItem>;

struct Program {
  const char* name;       // "TUMBRIX"
  void (*main)();         // the main routine, top to bottom
  const DataList* data;   // may be null
};

}  // namespace cga
