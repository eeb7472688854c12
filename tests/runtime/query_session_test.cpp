// A Query process's session file and the pending-query file: the file a
// query leaves at its end (not when discarded), loaded once by the reader
// whose query event points then find the query's areas as it left them;
// the pending records copied to a child's level and forgotten with a
// level; the session files carried through a suspend stream and back.
// The queries are those of tests/fixtures/query over LEDGER.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/core_hooks.h"
#include "core/recovery_levels.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/invocation.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/query/query_definition.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_process.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/report/output/record_driven_types.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "runtime/types/suspend/process_suspend.h"
#include "support/seam_guard.h"

namespace vorn::test {
namespace {

constexpr size_t kMarkAt = 8;  // in LEDGER's record, past its number
const std::string kMark = "SAVED";

std::string padded(const char* name) {
  std::string n(name);
  n.resize(30, ' ');
  return n;
}

// The records of a session file as a level has it; empty when it is not
// there.
std::vector<std::string> session_records(uint32_t level, const char* query) {
  fdb fd;
  if (!describe_query_session_file(fd, "RTA", "01", padded(query), level)) return {};
  if (!fm_open(fd, ctl.cur_level, kSessionOpen, 15, 15)) return {};
  std::vector<std::string> out;
  std::vector<uint8_t> r(32767);
  uint16_t length = 0;
  while (read_next_into(fd.arb, r.data(), static_cast<uint16_t>(r.size()), &length))
    out.emplace_back(reinterpret_cast<const char*>(r.data()), length);
  EXPECT_TRUE(fm_close(fd.arb, 0));
  return out;
}

void drop_session_file(uint32_t level, const char* query) {
  fdb fd;
  ASSERT_TRUE(describe_query_session_file(fd, "RTA", "01", padded(query), level));
  SessionIdentity id{};
  fd_identity(fd, id);
  EXPECT_TRUE(remove_pending_query(id));
  EXPECT_TRUE(fm_scratch(fd, kSessionOpen));
}

uint32_t end_the_editing(ProcessControl*, const std::string&, uint8_t, uint8_t) { return result::kEnd; }

class QuerySessions : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override {
    return {"runtime-first", "runtime", "file-opening", "recorddriven", "query"};
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    install_record_driven_processes();
    install_record_driven_types();
    install_query_process();
    install_query_driver();
    register_query_sessions();
    services_.set([](RuntimeServices& s) {
      s.open_query_files = open_query_files;
      s.add_pending_queries = add_parents_pending_queries;
    });
    play_subprocesses(services_, end_the_editing);
    // Leaving a level ends its queries and forgets its session files, as
    // in the program.
    core_hooks.pb_release = [](uint32_t level) {
      pb_release(level);
      qp_del_pend(level);
    };
    ap_open_alog();
    ASSERT_TRUE(qp_create_pend());
    ASSERT_EQ(run("LEDGER MAKER"), 2u);
  }
  void TearDown() override {
    qp_end_pend();
    RuntimeTest::TearDown();
  }

  // LEDGER ACTION without a query; the body runs at its first record, with
  // the action as the parent of whatever it invokes.
  void inside_a_process(const std::function<void(ProcessControl&)>& body) {
    EventPointScript script;
    inside_a_process(body, script);
  }
  // The same with the test's own script (one script at a time).
  void inside_a_process(const std::function<void(ProcessControl&)>& body, EventPointScript& script) {
    bool ran = false;
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      if (ran) return;
      ran = true;
      body(p);
    });
    auto r = request("LEDGER ACTION", kProcAction);
    run_at_session_level(r.data());
    EXPECT_TRUE(ran);
  }

  // The query process as a child of p: its result.
  uint32_t run_query_under(ProcessControl& p, const char* name) {
    auto r = request(name, kProcQuery, kInvocSubprocess);
    put_u32(r.data(), req::kParent, p.handle);
    EXPECT_TRUE(pi_exec(r.data()));
    return result_of(r.data());
  }

  // A reader of the query as a child of p.
  void read_under(ProcessControl& p, const char* query) {
    auto r = request("LEDGER ACTION", kProcAction, kInvocSubprocess);
    std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::memcpy(r.data() + kInvocReq.field("sort_name").offset, padded(query).data(), 30);
    r[kInvocReq.field("query_mode").offset] = 1;
    put_u32(r.data(), req::kParent, p.handle);
    EXPECT_TRUE(pi_exec(r.data()));
  }

  SavedGlobal<decltype(process_types)> saved_types_{process_types};
  SavedGlobal<FileSystems> saved_systems_{file_systems};
  RuntimeServicesGuard services_;
  SavedGlobal<StartupSeams> saved_startup_seams_{startup_seams};
  SavedGlobal<CoreHooks> saved_hooks_{core_hooks};
};

// A query run in modes 1 and 3 leaves its session file at the level of its
// query files, pending there, its header naming the process; discarded
// (mode 2) it leaves none.
TEST_F(QuerySessions, AQueryLeavesItsSessionFileUnlessDiscarded) {
  struct Case {
    const char* query;
    bool saved;
  };
  for (const Case& c : {Case{"EDITED", true}, Case{"EDITED RESUME", true}, Case{"EDITED DISCARD", false}}) {
    SCOPED_TRACE(c.query);
    inside_a_process([&](ProcessControl& p) {
      run_query_under(p, c.query);
      const std::vector<SessionIdentity> pending = pending_queries_of(p.pool_level);
      const std::vector<std::string> records = session_records(p.pool_level, c.query);
      ASSERT_EQ(pending.size(), c.saved ? 1u : 0u);
      ASSERT_EQ(!records.empty(), c.saved);
      if (!c.saved) return;
      SessionHeader h;
      ASSERT_TRUE(decode_session_header(reinterpret_cast<const uint8_t*>(records[0].data()), records[0].size(), h));
      EXPECT_EQ(h.application, "RTA");
      EXPECT_EQ(h.process, padded(c.query));
      EXPECT_EQ(h.type, kProcQuery);
      EXPECT_EQ(h.passed_count, 0u);
      EXPECT_GT(records.size(), 1u) << "the query's areas follow the header";
    });
    EXPECT_TRUE(pending_queries_of(ctl.cur_level + 1).empty());
  }
}

// The reader prepares HOOKED QUERY, whose start leaves a mark in its
// record area; its event point 9, run while the reader's result is built,
// finds the mark there, and the session file is gone once loaded.
TEST_F(QuerySessions, TheQueryEventPointsFindTheAreasTheQueryLeft) {
  EventPointScript script;
  script.on("HOOKED QUERY", 1, [&](ep_ctx&, ProcessControl& q) {
    uint16_t length = 0;
    uint8_t* record = pcf_record_area(q, &length);
    ASSERT_NE(record, nullptr);
    ASSERT_GE(length, kMarkAt + kMark.size());
    std::memcpy(record + kMarkAt, kMark.data(), kMark.size());
  });
  std::string seen;
  uint32_t level = 0;
  bool still_pending = true;
  script.on("HOOKED QUERY", 9, [&](ep_ctx&, ProcessControl& q) {
    uint16_t length = 0;
    const uint8_t* record = pcf_record_area(q, &length);
    ASSERT_NE(record, nullptr);
    seen.assign(reinterpret_cast<const char*>(record) + kMarkAt, kMark.size());
    still_pending = !pending_queries_of(level).empty();
  });
  for (uint16_t point : {7, 8, 10}) script.on("HOOKED QUERY", point, [](ep_ctx&, ProcessControl&) {});
  inside_a_process([&](ProcessControl& p) {
    level = p.pool_level;
    read_under(p, "HOOKED QUERY");
    EXPECT_TRUE(session_records(level, "HOOKED QUERY").empty()) << "a session file is loaded once";
  }, script);
  EXPECT_EQ(seen, kMark);
  EXPECT_FALSE(still_pending);
}

// A child's level gets a copy of each session file pending at its parent's
// level, with the query files, pending there until that level goes.
TEST_F(QuerySessions, AChildLevelTakesThePendingQueriesUntilItIsReleased) {
  inside_a_process([&](ProcessControl& p) {
    run_query_under(p, "EDITED");
    const uint32_t old_level = p.pool_level;
    const std::vector<std::string> saved = session_records(old_level, "EDITED");
    ASSERT_FALSE(saved.empty());
    uint32_t child_level = 0;
    protected_call([&] {
      child_level = ctl.cur_level;
      qp_add_pend(child_level, old_level);
      EXPECT_EQ(pending_queries_of(child_level).size(), 1u);
      EXPECT_EQ(session_records(child_level, "EDITED"), saved);
      EXPECT_EQ(query_is_prepared(child_level, "RTA", padded("EDITED")), true) << "QPARM came along";
      qp_add_pend(child_level, old_level);
      EXPECT_EQ(pending_queries_of(child_level).size(), 1u) << "a second copy adds nothing";
    });
    EXPECT_TRUE(pending_queries_of(child_level).empty()) << "the child's level took its pending queries along";
    EXPECT_EQ(pending_queries_of(old_level).size(), 1u);
  });
}

// The session files of a level through a suspend stream: each comes back
// with its records and is pending again; a stream cut short, or one naming
// a file that is no session file, is refused.
TEST_F(QuerySessions, SessionFilesGoThroughASuspendStreamAndBack) {
  inside_a_process([&](ProcessControl& p) {
    run_query_under(p, "EDITED");
    run_query_under(p, "EDITED RESUME");
    const uint32_t level = p.pool_level;
    const std::vector<std::string> first = session_records(level, "EDITED");
    const std::vector<std::string> second = session_records(level, "EDITED RESUME");
    fdb fd;
    fd_init(fd, kMemoryFile, 32767, 1, nullptr, 0);
    fd_name_work(fd, "QT", "ST", kDirData);
    ASSERT_TRUE(fm_create(fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15));
    ASSERT_TRUE(qp_pend_path(fd.arb, level));
    drop_session_file(level, "EDITED");
    drop_session_file(level, "EDITED RESUME");
    ASSERT_TRUE(pending_queries_of(level).empty());

    ASSERT_TRUE(start_at(fd.arb, 0, nullptr, 0) || fm_absent(fd.arb->status));
    fd.arb->mode = arb_mode::kFirst;
    EXPECT_TRUE(qp_pend_write(fd.arb, level));
    EXPECT_EQ(pending_queries_of(level).size(), 2u);
    EXPECT_EQ(session_records(level, "EDITED"), first);
    EXPECT_EQ(session_records(level, "EDITED RESUME"), second);
    EXPECT_TRUE(fm_close(fd.arb, arb_mode::kRemoveFile));

    // Only the first identification, without its file or the end record.
    fdb cut;
    fd_init(cut, kMemoryFile, 32767, 1, nullptr, 0);
    fd_name_work(cut, "QT", "CT", kDirData);
    ASSERT_TRUE(fm_create(cut, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15));
    const std::vector<SessionIdentity> pending = pending_queries_of(level);
    ASSERT_TRUE(write_from(cut.arb, pending[0].data(), pending_record::kSize));
    drop_session_file(level, "EDITED");
    ASSERT_TRUE(start_at(cut.arb, 0, nullptr, 0) || fm_absent(cut.arb->status));
    EXPECT_FALSE(qp_pend_write(cut.arb, level));
    EXPECT_TRUE(session_records(level, "EDITED").empty()) << "nothing half made is left";
    EXPECT_TRUE(fm_close(cut.arb, arb_mode::kRemoveFile));

    // An identification that names no session file (here a blank name: a
    // temporary file, gone at its close) is refused before anything is
    // made, so no pending record is left naming a file that is not there.
    fdb odd;
    fd_init(odd, kMemoryFile, 32767, 1, nullptr, 0);
    fd_name_work(odd, "QT", "OD", kDirData);
    ASSERT_TRUE(fm_create(odd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15));
    SessionIdentity blank = pending[1];
    std::memset(blank.data() + pending_record::kName, ' ', 8);
    const uint8_t end = pending_record::kEndOfList;
    ASSERT_TRUE(write_from(odd.arb, blank.data(), pending_record::kSize));
    ASSERT_TRUE(write_from(odd.arb, &end, 1));
    ASSERT_TRUE(start_at(odd.arb, 0, nullptr, 0) || fm_absent(odd.arb->status));
    const size_t before = pending_queries_of(level).size();
    EXPECT_FALSE(qp_pend_write(odd.arb, level));
    EXPECT_EQ(pending_queries_of(level).size(), before);
    EXPECT_TRUE(fm_close(odd.arb, arb_mode::kRemoveFile));
  });
}

// A session's records are read where the memory file holds them: each as
// long as it was written and with its bytes, from one byte up to the file's
// record length, as the read into a buffer gives them; then the end. Both
// with images of the record length and with images as long as each record,
// as the session file keeps them.
TEST_F(QuerySessions, ReadingInPlaceGivesTheRecordsAsAReadIntoABuffer) {
  for (const uint8_t exact : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(exact ? "exact images" : "images of the record length");
    inside_a_process([&](ProcessControl&) {
      fdb fd;
      fd_init(fd, kMemoryFile, 32767, 1, nullptr, 0);
      fd.exact_images = exact;
      fd_name_work(fd, "QT", "IP", kDirData);
      ASSERT_TRUE(fm_create(fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15));
      std::vector<std::string> written;
      for (const size_t length : {size_t{1}, size_t{28}, size_t{4}, size_t{1013}, size_t{32767}}) {
        std::string record(length, '\0');
        for (size_t i = 0; i < length; ++i) record[i] = static_cast<char>('a' + (i + length) % 26);
        ASSERT_TRUE(write_from(fd.arb, reinterpret_cast<const uint8_t*>(record.data()), static_cast<uint16_t>(length)));
        written.push_back(record);
      }
      auto in_place = [&] {
        std::vector<std::string> read;
        EXPECT_TRUE(start_at(fd.arb, 0, nullptr, 0));
        uint16_t length = 0;
        while (const uint8_t* record = read_next_in_place(fd.arb, &length))
          read.emplace_back(reinterpret_cast<const char*>(record), length);
        EXPECT_TRUE(fm_absent(fd.arb->status));
        return read;
      };
      auto into_buffer = [&] {
        std::vector<std::string> read;
        EXPECT_TRUE(start_at(fd.arb, 0, nullptr, 0));
        std::vector<uint8_t> buffer(32767);
        uint16_t length = 0;
        while (read_next_into(fd.arb, buffer.data(), 32767, &length))
          read.emplace_back(reinterpret_cast<const char*>(buffer.data()), length);
        return read;
      };
      EXPECT_EQ(in_place(), written);
      EXPECT_EQ(into_buffer(), written);
      EXPECT_TRUE(fm_close(fd.arb, arb_mode::kRemoveFile));
    });
  }
}

// A session file that cannot be created ends the query through the error
// display (message 300230 with the file's status) and result 4: its
// readers must not go on with the defaults. Here a memory file of the same
// name with another record length is held open at the level, so neither
// the scratch nor the create can take the name; nothing is left pending
// and the held file stays as it was.
TEST_F(QuerySessions, ASessionFileThatCannotBeCreatedEndsTheQueryWithFour) {
  inside_a_process([&](ProcessControl& p) {
    const uint32_t level = p.pool_level;
    fdb held;
    ASSERT_TRUE(describe_query_session_file(held, "RTA", "01", padded("EDITED"), level));
    held.rec_len = 100;
    ASSERT_TRUE(fm_create(held, level, 0, kSessionCreate, 15, 0)) << held.status;
    reports.clear();

    EXPECT_EQ(run_query_under(p, "EDITED"), result::kStop);
    // The display names the query and its session file; the file's status
    // follows the message.
    const std::vector<std::string> texts = reports.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      return t.starts_with("RTA EDITED, file RTA ") &&
             t.find(": ERROR - The session file cannot be created. - ERROR - ") != std::string::npos;
    })) << testing::PrintToString(texts);
    EXPECT_TRUE(pending_queries_of(level).empty());
    EXPECT_TRUE(held.arb->owner) << "the held file is still open";
    EXPECT_TRUE(fm_close(held.arb, arb_mode::kRemoveFile));
  });
}

// The header's fields at their offsets, and a record of another length is
// no header.
TEST(QuerySessionHeader, EncodesAndDecodesItsFields) {
  SessionHeader h;
  h.application = "RTA";
  h.process = "BY CODE";
  h.type = kProcQuery;
  h.stamp[0] = 9069;
  h.stamp[1] = 1;
  h.source_application = "DEM";
  h.source_name = "BY REGION";
  h.source_option = 1;
  h.source_mode = 3;
  h.passed_count = 2;
  h.passed_length = 7;
  h.tagged = true;
  h.profile = "CLERKS";
  const auto bytes = encode_session_header(h);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 33), "RTABY CODE" + std::string(23, ' '));
  EXPECT_EQ(bytes[33], kProcQuery);
  EXPECT_EQ(get_u32(bytes.data(), 36), 9069u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 44, 12), "DEMBY REGION");
  EXPECT_EQ(bytes[77], 1);
  EXPECT_EQ(bytes[78], 3);
  EXPECT_EQ(get_u32(bytes.data(), 80), 2u);
  EXPECT_EQ(get_u32(bytes.data(), 84), 7u);
  EXPECT_EQ(bytes[88], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 89, 6), "CLERKS");
  SessionHeader back;
  ASSERT_TRUE(decode_session_header(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.process, padded("BY CODE"));
  EXPECT_EQ(back.source_name, padded("BY REGION"));
  EXPECT_EQ(back.stamp[1], 1u);
  EXPECT_TRUE(back.tagged);
  EXPECT_FALSE(decode_session_header(bytes.data(), bytes.size() - 1, back));
}

}  // namespace
}  // namespace vorn::test
