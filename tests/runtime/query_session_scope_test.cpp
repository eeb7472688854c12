// What a Query process's session file tells the readers of its query beyond
// its own selection: the query defined over another query's result reads
// only that result, values passed to it confine the records it takes, and
// its event points run under the profile the user defined it with. And the
// ELEMENT files the query keeps open while "QSLCT EDIT" runs, which the
// screen's field checks find. The queries are those of tests/fixtures/query
// over LEDGER ({5, code 9} and {6, code 2}).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/core_hooks.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/internal_functions.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/invocation.h"
#include "runtime/types/query/open_elements.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/query/query_driver.h"
#include "runtime/types/query/query_edit_functions.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_files.h"
#include "runtime/types/query/query_process.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/query_reader_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/types/suspend/process_suspend.h"
#include "runtime/process/system_lookups.h"
#include "support/internal_function_guard.h"
#include "support/seam_guard.h"

namespace vorn::test {
namespace {

std::string padded(const char* name) {
  std::string n(name);
  n.resize(30, ' ');
  return n;
}

uint32_t end_the_editing(ProcessControl*, const std::string&, uint8_t, uint8_t) { return result::kEnd; }

// The readers' fixture with the session files' seams, the pending-query
// file and LEDGER's two records.
class QuerySessionScope : public QueryReaderTest {
 protected:
  void SetUp() override {
    QueryReaderTest::SetUp();
    register_query_sessions();
    services.set([](RuntimeServices& s) { s.add_pending_queries = add_parents_pending_queries; });
    play_subprocesses(services, end_the_editing);
    core_hooks.pb_release = [](uint32_t level) {
      pb_release(level);
      qp_del_pend(level);
    };
    ASSERT_TRUE(qp_create_pend());
    ASSERT_EQ(run("LEDGER MAKER"), 2u);
  }
  void TearDown() override {
    qp_end_pend();
    QueryReaderTest::TearDown();
  }

  // The body runs at LEDGER ACTION's first record (no query), the action
  // the parent of what it invokes; the records a reader of a query under
  // it takes are noted.
  void inside_a_process(const std::function<void(ProcessControl&)>& body, EventPointScript& script) {
    bool ran = false;
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      if (p.parent) {
        if (reading_ && frame_no(p) == 1) taken_.push_back(get_u32(p.pcf_access->record, 0));
        return;
      }
      if (ran) return;
      ran = true;
      body(p);
    });
    auto r = request("LEDGER ACTION", kProcAction);
    run_at_session_level(r.data());
    EXPECT_TRUE(ran);
  }

  // The query process as a child of p, over the result of source when one
  // is named.
  uint32_t run_query_under(ProcessControl& p, const char* name, const char* source = nullptr) {
    auto r = request(name, kProcQuery, kInvocSubprocess);
    if (source) {
      std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
      std::memcpy(r.data() + kInvocReq.field("sort_name").offset, padded(source).data(), 30);
      r[kInvocReq.field("query_mode").offset] = 1;
    }
    put_u32(r.data(), req::kParent, p.handle);
    EXPECT_TRUE(pi_exec(r.data()));
    return result_of(r.data());
  }

  // The ledger numbers a reader of the query under p takes, in order. The
  // reader builds the query again (mode 2): the one an earlier reader
  // built at p's level is still active, over the session file it loaded.
  std::vector<uint32_t> read_under(ProcessControl& p, const char* query) {
    reading_ = true;
    taken_.clear();
    auto r = request("LEDGER ACTION", kProcAction, kInvocSubprocess);
    std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::memcpy(r.data() + kInvocReq.field("sort_name").offset, padded(query).data(), 30);
    r[kInvocReq.field("query_mode").offset] = 2;
    put_u32(r.data(), req::kParent, p.handle);
    EXPECT_TRUE(pi_exec(r.data()));
    reading_ = false;
    return taken_;
  }
  // The ledger numbers an access block on p's primary file takes when it
  // is attached with the query's scope (mode 1) and then opener's scope.
  static std::vector<uint32_t> read_through(ProcessControl& p, const char* query, scb* opener) {
    QueryScope q;
    q.level = p.pool_level;
    q.application = "RTA";
    q.version = "01";
    const std::string name = padded(query);
    q.process = name;
    std::vector<uint8_t> fields = encode_query_scope(q);
    scb head;
    head.type = kScbQuery;
    head.query = fields.data();
    head.query_length = static_cast<uint32_t>(fields.size());
    head.next = opener;
    pb_open_all(p, &head);
    AttachRequest request;
    request.scopes = &head;
    arb* reader = fm_attach(p.pcf_access, &request, p.pool_level);
    if (!reader) return {0xFFFFFFFF};
    std::vector<uint32_t> taken;
    std::array<uint8_t, 64> record{};
    uint16_t length = 0;
    while (read_next_into(reader, record.data(), record.size(), &length)) taken.push_back(get_u32(record.data(), 0));
    EXPECT_EQ(reader->status, query_status::kEndOfResult);
    EXPECT_TRUE(fm_detach(reader));
    return taken;
  }

  // BY CODE's session file at the level made again by hand: a header
  // with the passed values and their targets.
  void write_passed_session(uint32_t level, const std::vector<uint8_t>& values, const std::vector<uint8_t>& targets) {
    fdb fd;
    ASSERT_TRUE(describe_query_session_file(fd, "RTA", "01", padded("BY CODE"), level));
    (void)fm_scratch(fd, kSessionOpen);
    ASSERT_TRUE(fm_create(fd, level, 0, kSessionCreate, 15, 0)) << fd.status;
    SessionHeader h;
    h.application = "RTA";
    h.process = padded("BY CODE");
    h.type = kProcQuery;
    h.passed_count = static_cast<uint32_t>(targets.size() / 6);
    h.passed_length = static_cast<uint32_t>(values.size());
    const auto header = encode_session_header(h);
    ASSERT_TRUE(write_from(fd.arb, header.data(), header.size()));
    ASSERT_TRUE(write_from(fd.arb, values.data(), static_cast<uint16_t>(values.size())));
    ASSERT_TRUE(write_from(fd.arb, targets.data(), static_cast<uint16_t>(targets.size())));
    ASSERT_TRUE(fm_close(fd.arb, 0));
    SessionIdentity id{};
    fd_identity(fd, id);
    ASSERT_TRUE(add_pending_query(id));
  }

  // The user's record names another profile from now on.
  static void change_user_profile(const char* user, const char* profile) {
    SysFileDesc d;
    ASSERT_TRUE(fd_user(d.fd, KeyArray(d.keys), SegArray(d.segs)));
    ASSERT_TRUE(fm_open(d.fd, ctl.cur_level, fm_option::kSystemOwn, 15, 15)) << d.fd.status;
    std::array<uint8_t, kUser.size> r{};
    put_text(r.data(), kUser.field("user_id"), user);
    ASSERT_TRUE(read_by_record_key(d.fd.arb, 0, r.data(), kUser.size, arb_mode::kHold));
    put_text(r.data(), kUser.field("profile"), profile);
    EXPECT_TRUE(rewrite_from(d.fd.arb, r.data(), kUser.size));
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    pi_forget_lookups();
  }

  bool reading_ = false;
  std::vector<uint32_t> taken_;
  SavedGlobal<StartupSeams> saved_startup_seams_{startup_seams};
};

// BY CODE takes both records (6 before 5 by code); defined over LOW CODES's
// result (codes below 5) its reader takes only record 6, and the session
// file names its source.
TEST_F(QuerySessionScope, AQueryDefinedOverAnotherQueryReadsOnlyThatQuerysResult) {
  EventPointScript script;
  inside_a_process([&](ProcessControl& p) {
    run_query_under(p, "BY CODE");
    EXPECT_EQ(read_under(p, "BY CODE"), (std::vector<uint32_t>{6, 5}));
    reports.clear();
    run_query_under(p, "BY CODE", "LOW CODES");
    EXPECT_EQ(read_under(p, "BY CODE"), (std::vector<uint32_t>{6})) << testing::PrintToString(reports.texts());
  }, script);
}

// A query defined over its own result has nothing to start from: its
// reader is refused (and does not build it again and again).
TEST_F(QuerySessionScope, AQueryOverItsOwnResultIsRefused) {
  EventPointScript script;
  inside_a_process([&](ProcessControl& p) {
    run_query_under(p, "BY CODE", "BY CODE");
    reports.clear();
    EXPECT_TRUE(read_under(p, "BY CODE").empty());
    const std::vector<std::string> texts = reports.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("query defined over itself") != std::string::npos;
    })) << testing::PrintToString(texts);
  }, script);
}

// Values passed to BY CODE confine its result to the records whose fields
// hold them (a field off the key, and one of key 0 with it); targets whose
// lengths do not cover the values, or that lie past the record, fail the
// reader's open instead of reading the whole file.
TEST_F(QuerySessionScope, PassedValuesConfineTheRecordsTheQueryTakes) {
  auto u32 = [](std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values) {
      out.resize(out.size() + 4);
      put_u32(out.data(), out.size() - 4, v);
    }
    return out;
  };
  // {field number, offset, length}, 6 bytes each.
  auto targets = [](std::initializer_list<std::array<uint16_t, 3>> fields) {
    std::vector<uint8_t> out;
    for (const auto& f : fields) {
      out.resize(out.size() + 6);
      for (size_t i = 0; i < 3; ++i) put_u16(out.data(), out.size() - 6 + 2 * i, f[i]);
    }
    return out;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> values, targets;
    std::vector<uint32_t> taken;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"code 9", u32({9}), targets({{2, 4, 4}}), {5}, false},
      {"number 6, code 2", u32({6, 2}), targets({{1, 0, 4}, {2, 4, 4}}), {6}, false},
      {"number 5, code 2", u32({5, 2}), targets({{1, 0, 4}, {2, 4, 4}}), {}, false},
      {"targets short of the values", u32({6, 2}), targets({{1, 0, 4}, {2, 4, 2}}), {}, true},
      {"a target past the record", u32({6}), targets({{1, 60000, 4}}), {}, true},
  };
  EventPointScript script;
  inside_a_process([&](ProcessControl& p) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      run_query_under(p, "BY CODE");
      write_passed_session(p.pool_level, c.values, c.targets);
      reports.clear();
      EXPECT_EQ(read_under(p, "BY CODE"), c.taken);
      const std::vector<std::string> texts = reports.texts();
      const bool refused = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("suspend cns read failed") != std::string::npos ||
               t.find("suspend cdb read failed") != std::string::npos;
      });
      EXPECT_EQ(refused, c.refused) << testing::PrintToString(texts);
    }
  }, script);
}

// An opener with a scope of its own (here the fields its invoker passed
// it, behind its query scope) takes only the query's records inside that
// scope, in the query's order. BY CODE puts 6 before 5: a result filtered
// after the sort would stop at 6 for an opener of ledger number 5, the
// key's order being past it. Each opener reuses the query (mode 1) unless
// it was built for another scope.
TEST_F(QuerySessionScope, TheOpenersScopeConfinesTheRecordsTheQueryTakes) {
  auto value = [](uint32_t v) {
    std::vector<uint8_t> out(4);
    put_u32(out.data(), 0, v);
    return out;
  };
  const ScopeField number{1, 0, 4}, code{2, 4, 4};
  struct Case {
    const char* what;
    std::vector<uint8_t> values;
    std::vector<ScopeField> fields;
    std::vector<uint32_t> taken;
  };
  const std::vector<Case> cases = {
      {"no scope of its own", {}, {}, {6, 5}},
      {"ledger number 5", value(5), {number}, {5}},
      {"ledger number 6", value(6), {number}, {6}},
      {"code 9", value(9), {code}, {5}},
      {"ledger number 4", value(4), {number}, {}},
      {"no scope again", {}, {}, {6, 5}},
  };
  EventPointScript script;
  inside_a_process([&](ProcessControl& p) {
    run_query_under(p, "BY CODE");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      scb passed;
      passed.type = kScbConstFields;
      passed.const_length = static_cast<uint16_t>(c.values.size());
      passed.consts = c.values.data();
      passed.field_count = static_cast<uint16_t>(c.fields.size());
      passed.fields = c.fields.data();
      EXPECT_EQ(read_through(p, "BY CODE", c.fields.empty() ? nullptr : &passed), c.taken);
    }
  }, script);
}

// The query's event points run under the profile in force when the user
// defined the query, though the user's record names another one by the
// time a reader builds the result.
TEST_F(QuerySessionScope, TheEventPointsRunUnderTheProfileTheQueryWasDefinedWith) {
  write_user("TUS", "DEFINERS");
  write_profile("DEFINERS", "   ", {1});
  write_profile("READERS", "   ", {2});
  pi_forget_lookups();
  std::string seen;
  EventPointScript script;
  script.on("HOOKED QUERY", 9, [&](ep_ctx&, ProcessControl& q) {
    seen = q.has_profile ? std::string(reinterpret_cast<const char*>(q.profile.data()), 8) : "none";
  });
  for (uint16_t point : {7, 8, 10}) script.on("HOOKED QUERY", point, [](ep_ctx&, ProcessControl&) {});
  inside_a_process([&](ProcessControl& p) {
    run_query_under(p, "HOOKED QUERY");
    change_user_profile("TUS", "READERS");
    read_under(p, "HOOKED QUERY");
  }, script);
  EXPECT_EQ(seen, "DEFINERS");
}

// While "QSLCT EDIT" runs, the query has the ELEMENT files of "0LA" and of
// the application its selection line names open at its pool level, and the
// screen's field check reads them; "QSORT EDIT" and the time after the
// edit have none open.
TEST_F(QuerySessionScope, TheSelectionEditFindsTheQuerysDictionariesOpen) {
  SavedInternalFunctions saved_functions;
  register_query_edit_functions();
  static std::vector<std::string> open_during;
  static std::string check_answer;
  open_during.clear();
  check_answer.clear();
  play_subprocesses(services, [](ProcessControl* caller, const std::string& name, uint8_t, uint8_t) -> uint32_t {
    EXPECT_NE(caller, nullptr);
    if (!caller) return result::kStop;
    ProcessControl& q = *caller;
    std::string step = name + ":";
    for (const std::string& application : query_element_applications(q)) step += " " + application;
    open_during.push_back(step);
    if (name != "QSLCT EDIT") return result::kEnd;
    // A new line on LEDGER TEXT, checked as the screen's Pre-PCF Update
    // code checks it.
    std::vector<uint8_t> line(qslct_record::kSize, ' ');
    put_u32(line.data(), qslct_record::kLine, 2);
    line[qslct_record::kOperator] = 1;
    std::memcpy(line.data() + qslct_record::kLeftName, "LEDGER TEXT", 11);
    std::vector<uint8_t> message(60, ' ');
    const CallArg args[] = {{line.data(), static_cast<uint32_t>(line.size()), 1, 1},
                            {message.data(), static_cast<uint32_t>(message.size()), 1, 1}};
    const uint32_t accepted = ii_internal_function("QP_CHK_SLCT")(&q, std::span<const CallArg>(args));
    check_answer = std::to_string(accepted) + std::string(reinterpret_cast<const char*>(line.data()) +
                                                          qslct_record::kLeftAppl, 3);
    return result::kEnd;
  });
  EventPointScript script;
  inside_a_process([&](ProcessControl& p) {
    EXPECT_EQ(run_query_under(p, "EDITED"), result::kEnd);
  }, script);
  ASSERT_EQ(open_during.size(), 2u);
  EXPECT_EQ(open_during[0], "QSLCT EDIT: 0LA RTA");
  EXPECT_EQ(open_during[1], "QSORT EDIT:");
  EXPECT_EQ(check_answer, "1RTA");
}

}  // namespace
}  // namespace vorn::test
