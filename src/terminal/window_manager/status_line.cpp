/*
 * Computes the columns of one status row from left to right: each group starts from the column of
 * the one before, and the space left over is shared as gaps. It only builds text and numbers, and
 * keeps no state.
 */
#include "terminal/window_manager/status_line.h"

#include <algorithm>

namespace vorn {

namespace {

// Strips blanks only; an all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Writes a label from a column (from 1), cut where the row ends.
void put_label(std::string& row, int64_t column, std::string_view label) {
  for (size_t i = 0; i < label.size(); ++i) {
    const int64_t at = column + int64_t(i) - 1;
    if (at >= 0 && at < int64_t(row.size())) row[size_t(at)] = label[i];
  }
}

}  // namespace

StatusLineLayout status_line_layout(int32_t columns, int32_t date_width, std::string_view database_label,
                                    std::string_view application_label, std::string_view user_label) {
  const std::string_view d = trimmed(database_label), a = trimmed(application_label), u = trimmed(user_label);
  const auto ld = int32_t(d.size()), la = int32_t(a.size()), lu = int32_t(u.size());
  // Signed, and never below 0: long labels leave no gap rather than a huge one.
  const int32_t gap = std::max(0, (columns - date_width - lu - ld - la - 15) / 3);
  // With 80 columns, date width 16 and labels of 9, 12 and 5 characters, the gap is 23 / 3 = 7,
  // and the items start at 11, 35, 39, 54 and 64.
  StatusLineLayout layout;
  layout.text.assign(size_t(std::max(columns, 0)), ' ');
  layout.database = ld + 2;
  layout.application = layout.database + la + gap + 5;
  layout.version = layout.application + 4;
  layout.user = layout.version + gap + lu + 3;
  layout.date = columns - date_width;
  put_label(layout.text, 1, d);
  put_label(layout.text, int64_t{layout.database} + gap + 4, a);
  put_label(layout.text, int64_t{layout.version} + gap + 2, u);
  return layout;
}

}  // namespace vorn
