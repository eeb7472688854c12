// A process that leaves for a session of its own takes the records of the
// temporary file it would have shared with its parent (the fixture
// tests/fixtures/temp-session: NOTES, a memory file of DEM's area class 4,
// which a SUBPROCESS shares). A DETACHED NOTE READER owns the class and
// its NOTES; its child NOTE WRITER writes two notes into them; a second
// NOTE READER, its SUBPROCESS with the suspend flag, owns the class itself
// and gets a NOTES of its own level: by the time its suspend file is
// written (the session start is hooked), that file holds the two notes.
#include "runtime/process/temporary_file_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_data.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "runtime/types/suspend/process_suspend.h"

namespace vorn::test {
namespace {

// The NOTES of the suspending process: the file's description and the
// level of its own file and of its parent's.
struct Suspended {
  bool seen = false;
  fdb file;
  uint32_t level = 0;
  uint32_t parent_level = 0;
};
Suspended suspended;
std::vector<std::string> seen_at_suspend;

// The suspension as the wiring gives it, after noting where the suspending
// process's NOTES are.
bool noting_suspend(ProcessControl& p) {
  std::array<uint8_t, kCfi.size> cfi{};
  uint16_t length = 0;
  EXPECT_TRUE(start_at(p.em->file_records, 0, nullptr, 0));
  while (read_next_into(p.em->file_records, cfi.data(), kCfi.size, &length)) {
    if (std::memcmp(cfi.data() + cfi_fdb_field("name").offset, "NOTES   ", 8) != 0) continue;
    suspended = {true, pi_file_description(p, cfi.data()), p.pool_level, p.parent ? p.parent->pool_level : 0};
    break;
  }
  return pi_suspend(p);
}

// The texts of the file of a level, as they are when the suspend starts
// the new session.
std::vector<std::string> texts_at(fdb fd, uint32_t level) {
  fd.first_word = level;
  fd.arb = nullptr;
  if (!fm_open(fd, ctl.cur_level, fd.options & ~fm_option::kJoinGroup, 1, 15)) return {"not there"};
  std::vector<std::string> texts;
  std::vector<uint8_t> record(fd.rec_len);
  uint16_t length = 0;
  EXPECT_TRUE(start_at(fd.arb, 0, nullptr, 0));
  while (read_next_into(fd.arb, record.data(), static_cast<uint16_t>(record.size()), &length)) {
    std::string text(reinterpret_cast<const char*>(record.data()), length);
    const size_t from = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const size_t to = text.find_last_not_of(' ');
    texts.push_back(from == std::string::npos ? "" : text.substr(from, to + 1 - from));
  }
  EXPECT_TRUE(fm_close(fd.arb, 0));
  return texts;
}

bool look_at_copy(const char*, const uint8_t*, size_t) {
  seen_at_suspend = suspended.seen ? texts_at(suspended.file, suspended.level) : std::vector<std::string>{"no NOTES"};
  return true;
}

class TemporaryFileCopy : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "temp-session"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    services_.set([](RuntimeServices& s) {
      s.suspend = noting_suspend;
      s.resume = pi_resume;
      s.start_session = look_at_copy;
    });
    suspended = {};
    seen_at_suspend.clear();
  }
  RuntimeServicesGuard services_;
};

TEST_F(TemporaryFileCopy, ASuspendedChildTakesItsParentsNotesIntoItsOwnFile) {
  std::vector<std::string> parents_notes;
  EventPointScript script;
  script.on("NOTE READER", 1, [&](ep_ctx&, ProcessControl& p) {
    if (p.parent) return;
    auto writer = request("NOTE WRITER", kProcSubroutine, kInvocSubprocess, "DEM");
    put_u32(writer.data(), req::kParent, p.handle);
    ASSERT_TRUE(pi_exec(writer.data()));
    auto reader = request("NOTE READER", kProcSubroutine, kInvocSubprocess, "DEM");
    put_u32(reader.data(), req::kParent, p.handle);
    reader[req::kSuspend] = 1;
    ASSERT_TRUE(pi_exec(reader.data()));
    if (suspended.seen) parents_notes = texts_at(suspended.file, suspended.parent_level);
  });
  auto r = request("NOTE READER", kProcSubroutine, kInvocDetached, "DEM");
  run_at_session_level(r.data());
  ASSERT_TRUE(suspended.seen) << "the child did not suspend";
  EXPECT_NE(suspended.level, suspended.parent_level) << "the child owns a NOTES of its own";
  EXPECT_EQ(parents_notes, (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_EQ(seen_at_suspend, (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorn::test
