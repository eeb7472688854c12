// The session's current database, application and version from the running
// process (pi_set_cur_appl), by the application its process area names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/control_block.h"
#include "runtime/process/current_application.h"
#include "runtime/process/process_data.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {
namespace {

// Sets the session's current values through pi_set_cur_appl and gives them
// back as "db/application/version"; the session keeps its own.
std::string set_current(ProcessControl& p) {
  char saved[8];
  std::memcpy(saved, ctl.cur_db, 3);
  std::memcpy(saved + 3, ctl.cur_ap, 3);
  std::memcpy(saved + 6, ctl.cur_ver, 2);
  std::memset(ctl.cur_db, '?', 3);
  std::memset(ctl.cur_ap, '?', 3);
  std::memset(ctl.cur_ver, '?', 2);
  pi_set_cur_appl(p);
  const std::string current =
      std::string(ctl.cur_db, 3) + "/" + std::string(ctl.cur_ap, 3) + "/" + std::string(ctl.cur_ver, 2);
  std::memcpy(ctl.cur_db, saved, 3);
  std::memcpy(ctl.cur_ap, saved + 3, 3);
  std::memcpy(ctl.cur_ver, saved + 6, 2);
  return current;
}

// HOOKED of RTA 01 (database RTA) as a process of each application: a
// process of "0LA" without parent leaves blanks; "0AD" takes the application
// being worked on; "0SA" and "0DB" no database; any other its requested one.
TEST_F(RuntimeTest, TheCurrentApplicationFollowsTheRunningProcess) {
  struct Case {
    const char* application;
    std::string expected;
  };
  const Case cases[] = {{"RTA", "RTA/RTA/01"},
                        {"0LA", "   /   /  "},
                        {"0AD", "   /XYZ/07"},
                        {"0SA", "   /RTA/01"},
                        {"0DB", "   /RTA/01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application);
    EventPointScript script;
    std::string seen;
    script.on("HOOKED", 1, [&](ep_ctx&, ProcessControl& p) {
      uint8_t* process = system_area(p, sysarea::kProcess, sysarea::kProcAppl + 3);
      uint8_t* database = system_area(p, sysarea::kDatabase, sysarea::kWorkVer + 2);
      ASSERT_NE(process, nullptr);
      ASSERT_NE(database, nullptr);
      std::memcpy(process + sysarea::kProcAppl, c.application, 3);
      std::memcpy(database + sysarea::kWorkAppl, "XYZ", 3);
      std::memcpy(database + sysarea::kWorkVer, "07", 2);
      seen = set_current(p);
    });
    EXPECT_EQ(run("HOOKED"), 2u);
    EXPECT_EQ(seen, c.expected);
  }
}

// A process of "0LA" takes its values from the nearest ancestor of another
// application: CALLEE, invoked by CALLER of RTA, marked as a process of 0LA.
TEST_F(RuntimeTest, AProcessOfTheSystemApplicationTakesItsParentsApplication) {
  EventPointScript script;
  std::string seen;
  script.on("CALLEE", 1, [&](ep_ctx&, ProcessControl& p) {
    std::memcpy(system_area(p, sysarea::kProcess, sysarea::kProcAppl + 3) + sysarea::kProcAppl, "0LA", 3);
    seen = set_current(p);
  });
  EXPECT_EQ(run("CALLER"), 2u);
  EXPECT_EQ(seen, "RTA/RTA/01");
}

}  // namespace
}  // namespace vorn::test
