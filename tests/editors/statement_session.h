// The statement editor run on the headless terminal against a seeded data
// root: the fixture its session tests share. Statements of an event point
// of DEM 01 are written into its STMT file, keys queued, and the screen and
// the file looked at afterwards; the run time the editor calls is faked
// and records the processes it was asked to run.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "editors/statement/editor_state.h"
#include "editors/statement/statement_editor.h"
#include "editors/statement_record.h"
#include "support/design_builders.h"
#include "support/seam_guard.h"
#include "support/window_manager_fixture.h"

namespace vorn::test {

inline constexpr uint16_t kEndKey = 0x171, kCancelKey = 0x11B, kOptionKey = 0x172, kPageDown = 0x122, kEnterKey = 0x10D,
                   kDeleteMode = 0x371, kAddMode = 0x370, kChangeMode = 0x373, kHelpKey = 0x170;
inline constexpr char kProcName[] = "ORDER ENTRY";

// The seams a session sees: the caller's mode and user, and the processes
// the editor asks to run, recorded.
struct FakeRunTime {
  uint8_t mode = 1;
  std::vector<EditorProcessCall> calls;
};
inline FakeRunTime* fake = nullptr;

inline uint32_t fake_run(pcb*, const EditorProcessCall& call) {
  fake->calls.push_back(call);
  return 1;
}
inline uint8_t fake_mode(pcb*) { return fake->mode; }
inline void fake_user(pcb*, char out[3]) { std::memcpy(out, "TST", 3); }
inline bool fake_stamp(const uint8_t*, char out[50]) {
  std::memset(out, 'S', 50);
  return true;
}

class StatementEditorSession : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    fake = &runtime;
    statement_editor_seams = {fake_run, fake_mode, fake_user, fake_stamp};
  }
  void TearDown() override {
    fake = nullptr;
    WindowManagerTest::TearDown();
  }

  // Statements "LABEL L01" .. of event point ep, numbered 1, 2, 3 as another
  // writer may number them.
  void write_statements(uint8_t ep, int count) {
    std::vector<LayoutRecord> records;
    for (int i = 1; i <= count; ++i) {
      LayoutRecord r = design_stmt(StmtKey{{2, kProcName}}.at_event_point(ep), static_cast<uint32_t>(i), kVerbLabel);
      char label[31];
      std::snprintf(label, sizeof label, "L%02d%-27s", i, "");
      r.place("operands", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(label), 30));
      records.push_back(r);
    }
    ASSERT_TRUE(write_design_file("DEM", "01", fd_stmt, records));
  }

  std::vector<std::vector<uint8_t>> stored() {
    std::vector<std::vector<uint8_t>> records;
    EXPECT_TRUE(read_design_file("DEM", "01", fd_stmt, records));
    return records;
  }

  std::array<uint8_t, 64> parm(uint8_t ep, uint32_t cursor_stmt = 0) {
    std::array<uint8_t, 64> p{};
    put_text(p.data(), kSeParm.field("appl"), "DEM");
    put_text(p.data(), kSeParm.field("ver"), "01");
    put_text(p.data(), kSeParm.field("proc_name"), kProcName);
    put_uint(p.data(), kSeParm.field("proc_type"), 2);
    put_uint(p.data(), kSeParm.field("event_point"), ep);
    put_uint(p.data(), kSeParm.field("cursor_stmt"), cursor_stmt);
    return p;
  }

  void option(int n) {
    keys->push_key(kOptionKey);
    if (n >= 10) {
      keys->push_key(kOptionKey);
      keys->push_key(static_cast<uint16_t>('0' + n / 10));
    }
    keys->push_key(static_cast<uint16_t>('0' + n % 10));
  }

  static std::string row(int r) { return tm_backend_row(r); }
  static std::string tm_backend_row(int r);

  uint32_t run(std::array<uint8_t, 64>& p) { return se_edit(nullptr, p.data()); }

  FakeRunTime runtime;
  SavedGlobal<StatementEditorSeams> saved_seams{statement_editor_seams};
  SavedGlobal<StatementEditCommands> saved_commands{statement_edit_commands};
};

inline HeadlessBackend* current_keys = nullptr;
inline std::string StatementEditorSession::tm_backend_row(int r) { return current_keys->shown_row(r); }

}  // namespace vorn::test
