// File event processes through the front: the compiled process found by the
// loader seam, its event points 1 and 6 run by the core's event-point runner
// in file-process levels, once per first open and last counted close.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/event_points.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/recovery_levels.h"
#include "files/front/file_event_processes.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

// What the seams and the interpreter saw.
struct Seen {
  std::vector<std::string> requests;  // application, version, type and name of each load
  std::vector<uint16_t> event_points;
  std::vector<uint32_t> family_levels;  // while each event point ran
  std::vector<uint32_t> freed_data;
  std::string context;
  bool has_process = true;
};
Seen seen;

// A compiled process whose control block names code for event points 1 and 6.
uint8_t control[kEmControlSize];
EM em;

bool load(pcb* process) {
  const uint8_t* r = process->request;
  seen.requests.push_back(std::string(reinterpret_cast<const char*>(r), 5) + " " +
                          std::to_string(get_uint(r, kInvocReq.field("proc_type"))) + " " +
                          std::string(reinterpret_cast<const char*>(r) + kInvocReq.field("name").offset, 8));
  if (!seen.has_process) return false;
  std::memset(control, 0xFF, sizeof control);
  for (uint16_t n : {kEpStartOfProcess, kEpEndOfProcess})
    put_u32(control, static_cast<size_t>(process_ep_offset(n)), code_ref(1, 0));
  em.control = control;
  process->em = &em;
  return true;
}

class FileEvents : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    seen = Seen{};
    file_process_seams = FileProcessSeams{};
    file_process_seams.load = load;
    file_process_seams.init_data = [](pcb*, uint32_t owner_level, uint32_t) { return 7000 + owner_level; };
    file_process_seams.set_context = [](pcb*, const char* db, const char* appl, const char* ver) {
      seen.context = std::string(db, 3) + "/" + std::string(appl, 3) + "/" + std::string(ver, 2);
    };
    file_process_seams.free_data = [](pcb*, uint32_t data) { seen.freed_data.push_back(data); };
    event_point_hooks.ii_exec = [](ep_ctx* context) -> uint32_t {
      seen.event_points.push_back(context->event_point);
      seen.family_levels.push_back(ctl.family_level);
      EXPECT_EQ(context->process->em, &em);
      return 0;
    };
  }
  void TearDown() override {
    file_process_seams = FileProcessSeams{};
    event_point_hooks = EventPointHooks{};
    FrontTest::TearDown();
  }
};

TEST_F(FileEvents, StartAndEndOfProcessRunOnceForTwoStreamsInFileProcessLevels) {
  const uint32_t level_before = ctl.cur_level, family_before = ctl.family_level;
  Description first = memory_file("EVENTS");
  ASSERT_TRUE(fm_create(first.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kRunEventProcess, 15, 15));
  Description second = memory_file("EVENTS");
  ASSERT_TRUE(fm_open(second.fd, ctl.sys_level, fm_option::kRunEventProcess, 15, 15));
  EXPECT_EQ(seen.requests, std::vector<std::string>{"TST00 12 EVENTS  "});
  EXPECT_EQ(seen.event_points, std::vector<uint16_t>{kEpStartOfProcess});
  EXPECT_EQ(seen.context, "   /   /00");
  const uint32_t owner = current_stream(second.fd.arb)->file->physical->owner_level;
  ASSERT_TRUE(fm_close(first.fd.arb, 0));
  EXPECT_EQ(seen.event_points.size(), 1u);
  ASSERT_TRUE(fm_close(second.fd.arb, 0));
  EXPECT_EQ(seen.event_points, (std::vector<uint16_t>{kEpStartOfProcess, kEpEndOfProcess}));
  EXPECT_EQ(seen.freed_data, std::vector<uint32_t>{7000 + owner});
  // The event points ran with the file's owner level as their family level;
  // afterwards the levels are as before.
  for (uint32_t family : seen.family_levels) EXPECT_EQ(family, owner);
  EXPECT_EQ(ctl.cur_level, level_before);
  EXPECT_EQ(ctl.family_level, family_before);

  // Opened again: the process is loaded and started again.
  Description third = memory_file("EVENTS");
  ASSERT_TRUE(fm_open(third.fd, ctl.sys_level, fm_option::kRunEventProcess, 15, 15));
  EXPECT_EQ(seen.requests.size(), 2u);
  EXPECT_EQ(seen.event_points.back(), kEpStartOfProcess);
  ASSERT_TRUE(fm_close(third.fd.arb, 0));
}

// A file without event process is looked for once per logical file, and an
// event point that leaves its level by a jump does not fail the open.
TEST_F(FileEvents, AFileWithoutProcessIsLookedForOnceAndAJumpFailsNothing) {
  seen.has_process = false;
  Description plain = memory_file("PLAIN");
  ASSERT_TRUE(fm_create(plain.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kRunEventProcess, 15, 15));
  EXPECT_EQ(seen.requests.size(), 1u);
  EXPECT_FALSE(current_stream(plain.fd.arb)->file->options & fm_option::kRunEventProcess);
  EXPECT_TRUE(seen.event_points.empty());

  seen.has_process = true;
  event_point_hooks.ii_exec = [](ep_ctx* context) -> uint32_t {
    seen.event_points.push_back(context->event_point);
    level_jump(kJumpCancel);
  };
  const uint32_t level_before = ctl.cur_level;
  Description jumping = memory_file("JUMPS");
  ASSERT_TRUE(fm_create(jumping.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kRunEventProcess, 15, 15));
  auto* process = static_cast<pcb*>(current_stream(jumping.fd.arb)->file->physical->event_process);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->result, kJumpCancel);
  EXPECT_EQ(ctl.cur_level, level_before);
  ASSERT_TRUE(fm_close(jumping.fd.arb, 0));
  EXPECT_EQ(seen.event_points, (std::vector<uint16_t>{kEpStartOfProcess, kEpEndOfProcess}));
}

}  // namespace
}  // namespace vorn::test
