// Tagged queries under processes that read them: TAGGED CODES over LEDGER
// of the file-opening fixture ({5, code 9} and {6, code 2} once LEDGER
// MAKER ran) is marked tagged, so running it invokes "SCAN" (played here by
// a stand-in that writes the tags its case names) instead of the selection
// and sort editors, and a reader then gets exactly the tagged records, in
// the order they were tagged, each tag used once. And the query tag a
// query's event points leave reaches a record-driven reader with breaks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/core_hooks.h"
#include "core/system_files.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/invocation.h"
#include "runtime/types/query/active_queries.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_event_points.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_files.h"
#include "runtime/types/query/query_process.h"
#include "runtime/types/query/query_tags.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/query_reader_fixture.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {
namespace {

constexpr uint32_t kProcessCodeArea = 17;

// What the stand-in for "SCAN" does: the ledgers it tags, the result it
// gives, and the processes the query invoked.
struct ScanStandIn {
  std::vector<uint32_t> tag;
  uint32_t result = 1;
  std::vector<std::string> invoked;
};
ScanStandIn g_scan;

// Tags as the scan's clean-up writes them: the query's key, the next
// number, the ledger number (LEDGER's primary key).
uint32_t scan_stand_in(ProcessControl* caller, const std::string& name, uint8_t, uint8_t) {
  g_scan.invoked.push_back(name);
  EXPECT_NE(caller, nullptr);
  if (!caller) return g_scan.result;
  ProcessControl& q = *caller;
  arb* tags = query_files_of(q).qtag;
  EXPECT_NE(tags, nullptr);
  if (!tags) return g_scan.result;
  const QueryKey key = query_key(q.app(), q.proc_name());
  uint32_t number = 0;
  for (uint32_t ledger : g_scan.tag) {
    std::vector<uint8_t> tag(kQueryTagHead + 4, ' ');
    std::memcpy(tag.data(), key.data(), key.size());
    put_u32(tag.data(), 36, number++);
    put_u32(tag.data(), kQueryTagHead, ledger);
    EXPECT_TRUE(write_from(tags, tag.data(), static_cast<uint16_t>(tag.size())));
  }
  return g_scan.result;
}

class TaggedQuery : public QueryReaderTest {
 protected:
  void SetUp() override {
    QueryReaderTest::SetUp();
    play_subprocesses(services, scan_stand_in);
    g_scan = {};
    ASSERT_EQ(run("LEDGER MAKER"), 2u);
  }

  static void name_sort(uint8_t* r, const char* query) {
    std::memcpy(r + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::string name(query);
    name.resize(30, ' ');
    std::memcpy(r + kInvocReq.field("sort_name").offset, name.data(), 30);
  }

  // A request of p's family: the process as p's subprocess.
  std::array<uint8_t, kInvocReqSize> child_of(ProcessControl& p, const char* name, uint8_t type) {
    auto r = request(name, type, kInvocSubprocess);
    put_u32(r.data(), req::kParent, p.handle);
    return r;
  }

  // The query's tags left in its QTAG file at the level.
  static size_t tags_left(uint32_t level, const char* query) {
    SysFileDesc d;
    EXPECT_TRUE(fd_qtag(d.fd, KeyArray(d.keys), SegArray(d.segs), level));
    if (!fm_open(d.fd, ctl.cur_level, 0, 15, 15)) return 0;
    const size_t n = query_records(d.fd.arb, query_key("RTA", query), kQueryTagMaximum).size();
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return n;
  }

};

// Inside a run of LEDGER ACTION (the family that keeps the query files),
// TAGGED CODES runs with "SCAN" tagging the case's ledgers, then a second
// LEDGER ACTION reads it: only the tagged records, in tag order (5 before
// 6, where its sort on the code would put 6 first), and no tag is left.
TEST_F(TaggedQuery, AReaderGetsTheTaggedRecordsInTheOrderTheyWereTagged) {
  struct Case {
    std::vector<uint32_t> tagged;
  };
  const std::vector<Case> cases = {{{6}}, {{5, 6}}, {{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tagged));
    g_scan = {};
    g_scan.tag = c.tagged;
    std::vector<uint32_t> read;
    size_t left = 99;
    bool done = false;
    EventPointScript script;
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      if (frame_no(p) != 1) return;
      if (p.parent) {
        read.push_back(get_u32(p.pcf_access->record, 0));
        return;
      }
      if (done) return;
      done = true;
      auto query = child_of(p, "TAGGED CODES", kProcQuery);
      EXPECT_TRUE(pi_exec(query.data()));
      EXPECT_EQ(result_of(query.data()), 1u);
      auto reader = child_of(p, "LEDGER ACTION", kProcAction);
      name_sort(reader.data(), "TAGGED CODES");
      reader[kInvocReq.field("query_mode").offset] = 1;
      EXPECT_TRUE(pi_exec(reader.data()));
      left = tags_left(p.pool_level, "TAGGED CODES");
    });
    auto r = request("LEDGER ACTION", kProcAction);
    run_at_session_level(r.data());
    EXPECT_EQ(g_scan.invoked, std::vector<std::string>{"SCAN"});
    EXPECT_EQ(read, c.tagged);
    EXPECT_EQ(left, 0u) << "a tag is used once";
  }
}

// What the Query process of a tagged query leaves with: SCAN's stop (4)
// and abort (37) as they are, any other result as a normal end. The
// selection and sort editors are never invoked.
TEST_F(TaggedQuery, TheTaggedQueryRunsScanAndEndsWithItsStopOrAbort) {
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {{1, 1}, {2, 1}, {5, 1}, {4, 4}, {37, 37}};
  for (const auto& [scanned, expected] : cases) {
    SCOPED_TRACE(scanned);
    g_scan = {};
    g_scan.result = scanned;
    auto r = request("TAGGED CODES", kProcQuery);
    run_at_session_level(r.data());
    EXPECT_EQ(result_of(r.data()), expected);
    EXPECT_EQ(g_scan.invoked, std::vector<std::string>{"SCAN"});
  }
}

// The tag HOOKED QUERY's "Query Post Execute" leaves in its PROCESS CODE
// reaches LEDGER ACTION's PROCESS CODE when it reads the query with breaks;
// a blank tag leaves the reader's as it was.
TEST_F(TaggedQuery, TheQuerysTagReachesARecordDrivenReaderWithBreaks) {
  for (const std::string tag : {"HK10", "    "}) {
    SCOPED_TRACE(tag);
    EventPointScript script;
    script.on("HOOKED QUERY", 10, [&](ep_ctx&, ProcessControl& q) {
      uint8_t* code = q.area(kProcessCodeArea);
      ASSERT_NE(code, nullptr);
      std::memcpy(code, tag.data(), 4);
    });
    std::vector<std::string> seen;
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      if (frame_no(p) != 1) return;
      const uint8_t* code = p.area(kProcessCodeArea);
      ASSERT_NE(code, nullptr);
      seen.emplace_back(reinterpret_cast<const char*>(code), 4);
    });
    auto r = request("LEDGER ACTION", kProcAction);
    name_sort(r.data(), "HOOKED QUERY");
    r[kInvocReq.field("query_option").offset] = 1;
    r[kInvocReq.field("query_mode").offset] = 1;
    run_at_session_level(r.data());
    ASSERT_EQ(seen.size(), 1u);  // HOOKED QUERY selects code 2 (ledger 6) alone
    if (tag == "HK10") EXPECT_EQ(seen[0], "HK10");
    else EXPECT_NE(seen[0], "HK10");
  }
}

// A QTAG record decodes to its number and a position of the length the
// query asks for: cut when the record holds more, zeros past the end of a
// shorter one; a record shorter than its head is refused.
TEST(QueryTagRecord, DecodesToTheNumberAndAPositionOfTheAskedLength) {
  std::vector<uint8_t> record(kQueryTagHead, ' ');
  put_u32(record.data(), kQueryTagNumber, 7);
  for (uint8_t b : {'0', '0', '0', '2'}) record.push_back(b);
  struct Case {
    size_t length;
    uint32_t position_length;
    bool decoded;
    std::vector<uint8_t> position;
  };
  const std::vector<Case> cases = {
      {record.size(), 4, true, {'0', '0', '0', '2'}},
      {record.size(), 2, true, {'0', '0'}},
      {record.size(), 6, true, {'0', '0', '0', '2', 0, 0}},
      {kQueryTagHead, 2, true, {0, 0}},
      {kQueryTagHead - 1, 2, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " bytes, position " << c.position_length);
    QueryTag tag;
    EXPECT_EQ(decode_query_tag(record.data(), c.length, c.position_length, tag), c.decoded);
    EXPECT_EQ(tag.position, c.position);
    if (c.decoded) EXPECT_EQ(tag.number, 7u);
  }
}

}  // namespace
}  // namespace vorn::test
