// The start-up and the session under test: the real file manager front on
// its test driver (the USER and session files live there), the start-up
// seams filled with fakes that log every call in order, and a scripted
// process runtime.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/front_fixture.h"
#include "core/process_request.h"

namespace vorn::test {

// What the fake process runtime does with one request: leave a result, and
// optionally leave by a jump to the caller's level.
struct ScriptedRun {
  uint32_t result = 1;
  uint32_t jump = 0;
};

struct StartupLog {
  std::vector<std::string> calls;  // "pi_exec 0LA 00 1 VORN MENU db=... level=2 ...", "wm_release 2", ...
  std::deque<ScriptedRun> runs;    // consumed by pi_exec in order; result 1 when empty
  std::vector<uint8_t> sysparm;    // the SYSPARM record; empty: none
  uint32_t wm_init_code = 0;
  bool la_slct_ok = true;
};
extern StartupLog startup_log;

class StartupTest : public FrontTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The operating-system name the start-up matches.
  std::string os_user() const;
  // A USER record (436 bytes, blank) with the fields given.
  std::vector<uint8_t> user(const std::string& id, const std::string& os_name, const std::string& start_db = "",
                            const std::string& start_appl = "", uint8_t start_type = 0,
                            const std::string& start_proc = "", char menu_return = ' ');
  void make_user_file(const std::vector<std::vector<uint8_t>>& records);
  // The session file of a child session with one record (or none).
  void make_session_file(const std::string& key, const std::vector<std::vector<uint8_t>>& records);
  // A 144-byte request with the identity given.
  static std::vector<uint8_t> request(const std::string& appl, const std::string& ver, uint8_t type,
                                      const std::string& name);

  // bi_start with these arguments after the program name.
  int64_t start(const std::vector<std::string>& args = {});
  // The pi_exec lines of the log.
  std::vector<std::string> runs() const;
};

}  // namespace vorn::test
