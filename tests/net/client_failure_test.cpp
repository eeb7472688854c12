// The line a thin client's failure leaves on standard error: the host's
// message laid out one line each, nothing of it able to steer the terminal.
#include <gtest/gtest.h>

#include <string>

#include "net/client_failure.h"

namespace vorn {
namespace {

TEST(ClientFailure, TheLineHasTheTextsLinesIndentedAndNoControlCharacters) {
  struct Case {
    std::string text, line;
  };
  const Case cases[] = {
      {"Can't Connect to Host", "T: Can't Connect to Host\n"},
      {"exit code 1.\nVORN Startup Failure: \n\tUnable to open\n\n\t(x.dat)\n",
       "T: exit code 1.\n\tVORN Startup Failure:\n\tUnable to open\n\t(x.dat)\n"},
      {"\x1b[2Jgone\x07", "T: ?[2Jgone?\n"},
      {"", "T:\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli_failure_line("T", c.text), c.line) << c.text;
}

}  // namespace
}  // namespace vorn
