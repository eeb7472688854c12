// The query driver under a process that reads a query: an Action over
// LEDGER invoked with the saved sort of a Query process of RTA
// (tests/fixtures/query). The query is prepared on first use (its process
// runs with subtype 1 and copies its compiled selection and sort into the
// query files), then the Action's primary file delivers the query's
// records in the sort's order with the group events its level frames
// follow. And the selection lines a query's files hold, tested on records.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/core_hooks.h"
#include "files/front/driver_selection.h"
#include "runtime/process/file_opening.h"
#include "runtime/types/query/active_queries.h"
#include "runtime/types/query/query_definition.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_files.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_process.h"
#include "runtime/process/level_breaks.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/query_reader_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/invocation.h"
#include "runtime/types/query/query_event_points.h"
#include "runtime/process/system_areas.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn::test {
namespace {

class QueryDriver : public QueryReaderTest {
 protected:
  // LEDGER ACTION over the query's result: the frames it ran, a record
  // frame with the ledger number of its record.
  std::vector<std::string> run_over(const char* query) {
    EventPointScript script;
    return run_over(query, script);
  }
  std::vector<std::string> run_over(const char* query, EventPointScript& script) {
    std::vector<std::string> trail;
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      const uint32_t frame = frame_no(p);
      std::string step = "frame " + std::to_string(frame);
      if (frame == 1) step += " record " + std::to_string(get_u32(p.pcf_access->record, 0));
      trail.push_back(step);
    });
    auto r = request("LEDGER ACTION", kProcAction);
    std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::string name(query);
    name.resize(30, ' ');
    std::memcpy(r.data() + kInvocReq.field("sort_name").offset, name.data(), 30);
    r[kInvocReq.field("query_option").offset] = 1;  // group levels wanted
    r[kInvocReq.field("query_mode").offset] = 1;
    run_at_session_level(r.data());
    EXPECT_EQ(result_of(r.data()), 2u);
    return trail;
  }

  // LEDGER ACTION over the query as a child of the running reader p, with
  // the query mode given.
  void child_reader(ProcessControl& p, const char* query, uint8_t mode) {
    auto r = request("LEDGER ACTION", kProcAction, kInvocSubprocess);
    std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::string name(query);
    name.resize(30, ' ');
    std::memcpy(r.data() + kInvocReq.field("sort_name").offset, name.data(), 30);
    r[kInvocReq.field("query_mode").offset] = mode;
    put_u32(r.data(), req::kParent, p.handle);
    EXPECT_TRUE(pi_exec(r.data()));
  }

  // The Query process itself, run as the session runs a process.
  uint32_t run_query(const char* name) {
    auto r = request(name, kProcQuery);
    run_at_session_level(r.data());
    return result_of(r.data());
  }

};

// Without the query LEDGER is read in key order (5, then 6); BY CODE puts
// code 2 (record 6) before code 9 (record 5), each code a group with its
// start and end frames (the sort asks for a subheading and a subtotal on
// the code; the whole run, level 0, asks for neither).
TEST_F(QueryDriver, AnActionReadsTheQuerysResultInSortOrderWithItsGroups) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  EXPECT_EQ(run_over("BY CODE"), (std::vector<std::string>{"frame 4", "frame 1 record 6", "frame 5", "frame 4",
                                                           "frame 1 record 5", "frame 5"}));
}

// LOW CODES's selection (code below 5) leaves record 5 (code 9) out.
TEST_F(QueryDriver, TheSelectionLeavesOutTheRecordsItDoesNotTake) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  EXPECT_EQ(run_over("LOW CODES"),
            (std::vector<std::string>{"frame 4", "frame 1 record 6", "frame 5"}));
}

// HOOKED QUERY's event points while its result is built: 9 before the
// first record, 7 and 8 on each record (LEDGER in key order: 5 with code 9,
// then 6 with code 2), 10 after the last. Its selection line takes codes
// below 5 (record 6). The selection byte each point leaves: "1" at 7 takes
// the record without the selection, "0" at 7 or 8 leaves it out, blank
// goes on; 8 runs only on a record still taken.
TEST_F(QueryDriver, TheQueryEventPointsRunAroundTheSelectionAndMayTakeOrExcludeRecords) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  const std::vector<std::string> only6 = {"frame 4", "frame 1 record 6", "frame 5"};
  const std::vector<std::string> only5 = {"frame 4", "frame 1 record 5", "frame 5"};
  const std::vector<std::string> both = {"frame 4", "frame 1 record 6", "frame 5",
                                         "frame 4", "frame 1 record 5", "frame 5"};
  struct Case {
    const char* what;
    std::map<std::pair<uint16_t, uint32_t>, uint8_t> bytes;  // (point, ledger) -> selection byte
    std::vector<std::string> frames;
    std::vector<std::string> points;
  };
  const std::vector<Case> cases = {
      {"the selection alone", {}, only6, {"9", "7/5", "7/6", "8/6", "10"}},
      {"7 takes 5 past the selection", {{{7, 5}, '1'}}, both, {"9", "7/5", "8/5", "7/6", "8/6", "10"}},
      {"8 still leaves 5 out", {{{7, 5}, '1'}, {{8, 5}, '0'}}, only6, {"9", "7/5", "8/5", "7/6", "8/6", "10"}},
      {"7 leaves 6 out", {{{7, 5}, '1'}, {{7, 6}, '0'}}, only5, {"9", "7/5", "8/5", "7/6", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventPointScript script;
    std::vector<std::string> seen;
    for (uint16_t point : {7, 8, 9, 10}) {
      script.on("HOOKED QUERY", point, [&, point](ep_ctx&, ProcessControl& q) {
        if (point == 9 || point == 10) {
          seen.push_back(std::to_string(point));
          return;
        }
        uint16_t length = 0;
        const uint8_t* record = pcf_record_area(q, &length);
        uint8_t* screen = system_area(q, sysarea::kScreen, kQuerySelectByte + 1);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(screen, nullptr);
        ASSERT_GE(length, 4u);
        const uint32_t ledger = get_u32(record, 0);
        seen.push_back(std::to_string(point) + "/" + std::to_string(ledger));
        EXPECT_EQ(screen[kQuerySelectByte], ' ');
        auto set = c.bytes.find({point, ledger});
        if (set != c.bytes.end()) screen[kQuerySelectByte] = set->second;
      });
    }
    EXPECT_EQ(run_over("HOOKED QUERY", script), c.frames);
    EXPECT_EQ(seen, c.points);
  }
}

// The query's selection lines switched off ("0" at 106) in its QSLCT file
// at the level: the expression still names them, and they select nothing.
void switch_off_selection_lines(uint32_t level, const char* query) {
  SysFileDesc d;
  ASSERT_TRUE(fd_qslct(d.fd, KeyArray(d.keys), SegArray(d.segs), level));
  ASSERT_TRUE(fm_open(d.fd, ctl.cur_level, 0, 15, 15));
  std::string name(query);
  name.resize(30, ' ');
  const QueryKey key = query_key("RTA", name);
  std::vector<std::vector<uint8_t>> lines = query_records(d.fd.arb, key, qslct_record::kSize);
  EXPECT_FALSE(lines.empty());
  EXPECT_TRUE(purge_query_records(d.fd.arb, key, qslct_record::kSize));
  for (std::vector<uint8_t>& line : lines) {
    line[qslct_record::kOn] = '0';
    EXPECT_TRUE(write_from(d.fd.arb, line.data(), static_cast<uint16_t>(line.size())));
  }
  EXPECT_TRUE(fm_close(d.fd.arb, 0));
}

// A reader inside a reader of LOW CODES (record 6 only) whose selection
// lines were switched off meanwhile: by mode 1 the query is built again and takes
// both records (6 before 5 by code); by mode 3 it is built over the older
// result, which had only record 6; mode 4 takes the older result as it is.
TEST_F(QueryDriver, AConstrainedQueryNarrowsTheResultOfTheQueryItReplaces) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  struct Case {
    uint8_t mode;
    std::vector<uint32_t> records;
  };
  const std::vector<Case> cases = {{1, {6, 5}}, {3, {6}}, {4, {6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<uint32_t> inner;
    bool done = false;
    EventPointScript script;
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      if (frame_no(p) != 1) return;
      if (p.parent) {  // the inner reader's record
        inner.push_back(get_u32(p.pcf_access->record, 0));
        return;
      }
      if (done) return;
      done = true;
      switch_off_selection_lines(p.pool_level, "LOW CODES");
      child_reader(p, "LOW CODES", c.mode);
    });
    auto r = request("LEDGER ACTION", kProcAction);
    std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::string name("LOW CODES");
    name.resize(30, ' ');
    std::memcpy(r.data() + kInvocReq.field("sort_name").offset, name.data(), 30);
    r[kInvocReq.field("query_mode").offset] = 1;
    run_at_session_level(r.data());
    EXPECT_EQ(inner, c.records);
    EXPECT_EQ(active_query_count(), 0u);
  }
}

// What the Query process leaves in its files for "QSLCT EDIT" and "QSORT
// EDIT", by the query mode its definition starts in: the records each one
// finds when it is invoked (QPARM, QSLCT, QSORT), or that none is.
struct Seen {
  std::vector<std::string> invoked;
  size_t parms = 0, lines = 0, sorts = 0;
};
Seen g_seen;

uint32_t look_at_the_files(ProcessControl* caller, const std::string& name, uint8_t, uint8_t) {
  g_seen.invoked.push_back(name);
  if (!caller) return result::kStop;
  const ProcessControl& p = *caller;
  const QueryFileSet f = query_files_of(p);
  const QueryKey key = query_key(p.app(), p.proc_name());
  g_seen.parms = query_records(f.qparm, key, qparm_record::kSize).size();
  g_seen.lines = query_records(f.qslct, key, qslct_record::kSize).size();
  g_seen.sorts = query_records(f.qsort, key, qsort_record::kSize).size();
  return result::kEnd;
}

TEST_F(QueryDriver, TheQueryModesStartFromTheDefaultsOrDiscard) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);  // the query's own primary file
  play_subprocesses(services, look_at_the_files);
  struct Case {
    const char* query;
    uint32_t result;
    std::vector<std::string> invoked;
    size_t parms, lines, sorts;
  };
  const std::vector<Case> cases = {
      {"EDITED", 2, {"QSLCT EDIT", "QSORT EDIT"}, 1, 1, 1},
      {"EDITED RESUME", 2, {"QSLCT EDIT", "QSORT EDIT"}, 1, 1, 1},  // nothing to resume: the defaults
      {"EDITED DISCARD", 2, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    g_seen = {};
    EXPECT_EQ(run_query(c.query), c.result);
    EXPECT_EQ(g_seen.invoked, c.invoked);
    EXPECT_EQ(g_seen.parms, c.parms);
    EXPECT_EQ(g_seen.lines, c.lines);
    EXPECT_EQ(g_seen.sorts, c.sorts);
  }
}

// A selection line on a record: alpha fields against a blank-padded
// constant (the quoted blank for blanks), binary and packed fields by
// value, a field against a second field.
TEST(QuerySelectionLine, ComparesAlphaBinaryAndPackedFields) {
  // Record: region "NO" at 0 (2), a binary 2-byte count 300 at 2, a packed
  // -12.50 (4 bytes, 2 decimals) at 4, a second region "SO" at 8, a wider
  // field "EA", a zero byte and a blank at 10, a text "NOSO" at 14.
  std::vector<uint8_t> record = {'N', 'O', 0x2C, 0x01, 0x00, 0x01, 0x25, 0x0D, 'S', 'O',
                                 'E', 'A', 0x00, ' ', 'N', 'O', 'S', 'O'};
  const RecordField region{0, 2, 1, 0, false}, count{2, 2, 5, 0, false}, amount{4, 4, 8, 2, true},
      other_region{8, 2, 1, 0, false}, wide{10, 4, 1, 0, false};
  auto line = [](uint8_t op, RecordField left, std::string constant) {
    SelectionTest t;
    t.op = op;
    t.left = left;
    t.constant = std::move(constant);
    return t;
  };
  struct Case {
    const char* what;
    SelectionTest test;
    bool expected;
  };
  SelectionTest against_field = line(5, region, "");
  against_field.right_field = other_region;
  SelectionTest against_short = line(5, wide, "");
  against_short.right_field = RecordField{10, 2, 1, 0, false};  // "EA", padded: "EA\0 " is below "EA  "
  SelectionTest against_long = line(1, region, "");
  against_long.right_field = RecordField{14, 4, 1, 0, false};  // "NOSO", cut to "NO"
  const std::vector<Case> cases = {
      {"alpha equal", line(1, region, "NO"), true},
      {"alpha not blank", line(6, region, "\" \""), true},
      {"alpha blank", line(1, region, "\" \""), false},
      {"alpha less", line(5, region, "SO"), true},
      {"binary greater", line(3, count, "299"), true},
      {"binary not greater", line(3, count, "300"), false},
      {"packed negative below zero", line(5, amount, "0"), true},
      {"packed equal with decimals", line(1, amount, "-12.5"), true},
      {"packed at least", line(2, amount, "-12"), false},
      {"field against field", against_field, true},
      {"in a list", line(7, region, "SO NO WE"), true},
      {"not in a list", line(7, region, "SO WE"), false},
      // The constant is blank-padded or cut to the field's length.
      {"shorter constant, padded", line(3, region, "N"), true},
      {"longer constant, cut", line(1, region, "NOX"), true},
      {"constant's trailing blanks", line(1, region, "NO    "), true},
      {"a byte below the padding blank", line(5, wide, "EA"), true},
      {"a byte below the padding, not equal", line(1, wide, "EA"), false},
      {"field against a shorter field, padded", against_short, true},
      {"field against a longer field, cut", against_long, true},
  };
  for (const Case& c : cases) EXPECT_EQ(test_selection_line(c.test, record.data()), c.expected) << c.what;
}

// A query whose dictionary places a field past the end of its file's
// record is not built: every tested field and every sort field must lie
// inside the record (the sequence element has no field).
TEST(QueryFields, EveryFieldMustLieInsideTheRecord) {
  QueryDefinition q;
  SelectionTest t;
  t.left = {0, 4, 5, 0, false};
  q.tests.push_back(t);
  q.plan.elements = {make_sort_element(1, sort_key_type::kAlpha, 4, 20), make_sort_element(0, sort_key_type::kSequence, 0, 0)};
  EXPECT_TRUE(query_fields_fit(q, 24));
  EXPECT_FALSE(query_fields_fit(q, 23)) << "the sort field ends at 24";
  q.plan.elements.front().field_length = 2;
  q.tests.front().right_field = RecordField{30, 4, 5, 0, false};
  EXPECT_FALSE(query_fields_fit(q, 24)) << "the right field starts at 30";
  q.tests.front().right_field.reset();
  q.tests.front().left.offset = 0xFFFFFFFE;  // no wrap past the end of the numbers
  EXPECT_FALSE(query_fields_fit(q, 24));
}

}  // namespace
}  // namespace vorn::test
