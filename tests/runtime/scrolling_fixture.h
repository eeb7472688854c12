// The Input windows' and the scrolling frame's tests on the fixture
// tests/fixtures/scrolling: the Input process ROW LIST, whose frame 1
// scrolls over ROWS (a keyed native file of four-character codes "0001",
// "0002", ...) in a window of five one-row regions, run on the headless
// screen with the test's body as its type run. A row is shown by the real
// frame processor in row-fill mode; the image run is the test's: it takes
// the scrolled window as the real one does and writes the record's code
// and name as the row's text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/frames/frame_processor.h"
#include "runtime/frames/image_execution.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {

class ScrollingTest : public RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "scrolling"}; }

  // Creates ROWS with the records "0001" to the count.
  void make_rows(int count);
  // Runs ROW LIST at a session level with body as its type run (and end as
  // its type end, when given); the result.
  uint32_t run_list(std::function<void(ProcessControl&)> body, std::function<void(ProcessControl&)> end = {});
  // Runs the Input process `name` the same way, with the type run and end of
  // each Input process it invokes by name.
  using Body = std::function<void(ProcessControl&)>;
  uint32_t run_input(const std::string& name, std::map<std::string, Body> bodies,
                     std::map<std::string, Body> ends = {});

  // The codes the scrolling window's regions show, first to last.
  static std::vector<std::string> shown(ProcessControl& p);
  // The codes of the regions the window has room for (placed), first to
  // last: what the user sees.
  static std::vector<std::string> visible(ProcessControl& p);
  // The code the current row's region shows ("" when it is not shown), and
  // the code of the record in the record area.
  static std::string current_code(ProcessControl& p);
  static std::string record_code(ProcessControl& p);
  // Runs a scroll option as the Input run does: the option, then the next
  // pass's fill; and the option alone.
  static void scroll(ProcessControl& p, uint16_t option);
  static void scroll_option(ProcessControl& p, uint16_t option);
  // One pass of the Input run as the user sees it: the fill, the frame run
  // on the current row, and the show's cursor put on that row's region (the
  // window scrolls to it as the show makes it do).
  static void show_pass(ProcessControl& p);
  // Moves after a record as the Input run does on the next-record key: the
  // next row, or past the last row the next record read as a row.
  static void next_record(ProcessControl& p);
  // Puts the PCF back at its first record, as the Input run does.
  static bool start_first(ProcessControl& p);
  // A second access block on ROWS, as another user's: deletes a record by
  // its code.
  static void delete_elsewhere(ProcessControl& p, const std::string& code);
  // Runs body in ROW LIST in a second running copy of the engine on the
  // same data root (forked); its pid, for wait_child, whose exit code is 0
  // when nothing failed there. `finally` runs in the copy whether or not
  // body ran.
  int in_second_copy(const std::function<void(ProcessControl&)>& body, const std::function<void()>& finally);

 private:
  std::array<ProcessType, kProcTypeCount + 1> saved_types_;
};

}  // namespace vorn::test
