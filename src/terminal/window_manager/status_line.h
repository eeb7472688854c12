// The status line: the labels "DATABASE:", "APPLICATION:" and "USER:" with
// the current database, application and version, and user, and the date and
// time at the right end, spread over one row of the status surface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct StatusLineLayout {
  std::string text;  // the row: blank, with the labels
  // Columns (from 1) of the items: database (3 wide), application (3),
  // version (2), user (3), date (date_width); an item whose columns do not
  // all lie in the row is refused when it is placed.
  int32_t database = 0, application = 0, version = 0, user = 0, date = 0;
};

// The layout of a row of columns characters for labels of the given texts
// (trimmed) and a date display date_width wide. The gap between the groups
// is what the row leaves, shared three ways, and never below 0; a label is
// cut where the row ends.
StatusLineLayout status_line_layout(int32_t columns, int32_t date_width, std::string_view database_label,
                                    std::string_view application_label, std::string_view user_label);

}  // namespace vorn
