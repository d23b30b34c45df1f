#include "frontends/terminal/layout.h"

#include <algorithm>

#include "frontends/terminal/text_cells.h"

namespace cga::terminal {

Layout plan_layout(bool standard_text, int columns, int rows) {
  Layout out;
  if (columns >= kTextViewColumns && rows >= kTextViewRows) {
    out.text = standard_text;
    out.picture_columns = kTextViewColumns;
    out.picture_rows = kTextViewRows;
    return out;
  }
  out.notice = "terminal " + std::to_string(columns) + "x" + std::to_string(rows) + " is smaller than the " +
               std::to_string(kTextViewColumns) + "x" + std::to_string(kTextViewRows) +
               " this screen needs: showing it reduced";
  out.notice.resize(std::min(out.notice.size(), static_cast<size_t>(std::max(columns, 0))));
  out.picture_row = 1;
  const int space_rows = rows - 1;
  if (columns < 1 || space_rows < 1) return out;
  // The largest picture of the natural shape that fits in what is left.
  const double scale = std::min(static_cast<double>(columns) / kTextViewColumns,
                                static_cast<double>(space_rows) / kTextViewRows);
  out.picture_columns = std::clamp(static_cast<int>(kTextViewColumns * scale + 0.5), 1, columns);
  out.picture_rows = std::clamp(static_cast<int>(kTextViewRows * scale + 0.5), 1, space_rows);
  return out;
}

}  // namespace cga::terminal
