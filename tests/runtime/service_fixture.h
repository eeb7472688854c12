// The service processes' tests on the fixture tests/fixtures/services
// (application RTA 01): the Input processes SV PATHS over SVPATHS (three
// access paths, "BY CODE" and "BY NAME" offered, "BY CITY" not; hot-key
// children O and L), SV ONE over SVONE (only its second path offered, no
// children) and SV LIST (a scrolling frame), and stand-ins of the "0LA"
// service processes, whose runs each test plays.
//
// A host process runs its frame 1 through the real exec_img on the headless
// screen with the user's options played from a test script; the service
// processes' work files are made as fp_init makes them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/frames/child_invocation.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/image_execution.h"
#include "runtime/runtime_fixture.h"

namespace vorn {
class HeadlessBackend;
}

namespace vorn::test {

// The run of a stand-in service process: what the test plays in it.
using ServiceRun = std::function<void(ProcessControl&)>;

class ServiceTest : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "services"}; }
  void SetUp() override;
  void TearDown() override;

  // The options the user chooses, one script line each ("#259").
  void play(const std::vector<std::string>& lines);

  // Runs the host process: prepare, then frame 1 through exec_img visit
  // after visit until a key leaves the level (END), at most eight; the
  // statuses the visits answered. The process's result goes to *code.
  std::vector<uint32_t> visit(const std::string& host, std::function<void(ProcessControl&)> prepare,
                              uint32_t* code = nullptr);
  // Runs the host with body in place of its run; the process's result.
  uint32_t run_host(const std::string& host, std::function<void(ProcessControl&)> body);

  // What each service process (and the error display) does when it runs,
  // by name; one without a run ends at once.
  std::map<std::string, ServiceRun> services;
  // The processes other than the host that ran, in order.
  std::vector<std::string> started;

  HeadlessBackend* screen = nullptr;

 private:
  // Every Input and Subroutine run: the host's body, or a service's.
  static void run_process(ProcessControl& p);
  static void play_service(ProcessControl& p);
  static void start_subroutine(ProcessControl& p, uint32_t& shared);
  std::array<ProcessType, kProcTypeCount + 1> saved_types_;
  void (*saved_release_)(uint32_t) = nullptr;
};

// The item-table index of the item of the current image that shows field;
// 0 when none.
uint32_t item_of(const ProcessControl& p, const std::string& field);
// Makes the host's modes the given ones (system area 11).
void set_modes(ProcessControl& p, uint8_t selected, uint8_t current);
// The one record of ENTRY or HELP, as the service processes read it.
std::vector<uint8_t> entry_record();
std::vector<uint8_t> help_record();
void put_entry_record(const std::vector<uint8_t>& record);
// The HELPOPT records in key order.
std::vector<std::vector<uint8_t>> helpopt_records();

}  // namespace vorn::test
