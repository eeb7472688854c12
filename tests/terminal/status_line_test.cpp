// The status line's layout: labels spread by the gap the row leaves, and
// never written outside the row however long they are.
#include <gtest/gtest.h>

#include <string>

#include "terminal/window_manager/status_line.h"

namespace vorn::test {
namespace {

TEST(StatusLine, LabelsAndItemColumns) {
  const StatusLineLayout l = status_line_layout(80, 17, "DATABASE:  ", "APPLICATION:", " USER:");
  // gap = (80 - 17 - 5 - 9 - 12 - 15) / 3 = 7
  EXPECT_EQ(l.text.substr(0, 9), "DATABASE:");
  EXPECT_EQ(l.text.substr(21, 12), "APPLICATION:");
  EXPECT_EQ(l.text.substr(47, 5), "USER:");
  EXPECT_EQ(l.text.size(), 80u);
  EXPECT_EQ((std::vector<int32_t>{l.database, l.application, l.version, l.user, l.date}),
            (std::vector<int32_t>{11, 35, 39, 54, 63}));
}

TEST(StatusLine, LongLabelsLeaveNoGapAndStayInTheRow) {
  struct Case {
    const char* name;
    int32_t columns, date_width;
    std::string database, application, user;
  } cases[] = {
      {"labels longer than the row", 40, 17, std::string(30, 'D'), std::string(30, 'A'), std::string(30, 'U')},
      {"exactly no room", 58, 17, "DATABASE:", "APPLICATION:", "USER:"},
      {"one column", 1, 0, "DATABASE:", "APPLICATION:", "USER:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusLineLayout l = status_line_layout(c.columns, c.date_width, c.database, c.application, c.user);
    EXPECT_EQ(l.text.size(), size_t(c.columns));
    // No gap: each group follows the one before at its least distance.
    EXPECT_EQ(l.application, l.database + int32_t(c.application.size()) + 5);
    EXPECT_EQ(l.user, l.version + int32_t(c.user.size()) + 3);
    EXPECT_EQ(l.text[0], c.database[0]);
  }
}

}  // namespace
}  // namespace vorn::test
