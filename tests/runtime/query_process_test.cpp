// The Query process's run: which of "QSLCT EDIT" and "QSORT EDIT" it
// invokes, in which order and with which first-frame byte, and the result
// it leaves with; leaving "QSORT EDIT" backwards goes back to the
// selection when the query has one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/recovery_levels.h"
#include "runtime/process/process_control.h"
#include "runtime/runtime_services_guard.h"
#include "runtime/types/query/query_process.h"
#include "support/test_env.h"

namespace vorn {
namespace {

struct Invocation {
  std::string name;
  uint8_t first_frame_exit = 0;
};

std::vector<Invocation> g_invoked;
std::vector<uint32_t> g_results;  // what each invocation answers, in turn

uint32_t record_invocation(ProcessControl*, const std::string& name, uint8_t, uint8_t first_frame_exit) {
  g_invoked.push_back({name, first_frame_exit});
  if (g_results.empty()) return result::kEnd;
  const uint32_t r = g_results.front();
  g_results.erase(g_results.begin());
  return r;
}

std::vector<uint8_t> frame(uint8_t frame_class, bool edit) {
  std::vector<uint8_t> r(kCfrm.size, 0);
  r[kCfrm.field("frame_class").offset] = frame_class;
  r[kCfrm.field("frame_flag").offset] = edit ? 1 : 0;
  return r;
}

class QueryProcessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    test::play_subprocesses(services_, record_invocation);
    g_invoked.clear();
    g_results.clear();
    p_.tables.frames.resize(1);
  }

  void with_frames(bool selection, bool sort) {
    if (selection) p_.tables.frames.push_back({frame(query_frame::kSelection, true)});
    if (sort) p_.tables.frames.push_back({frame(query_frame::kSort, true)});
  }

  uint32_t run() { return protected_call([&] { qp_run(p_); }); }

  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& i : g_invoked) n.push_back(i.name);
    return n;
  }

  test::RuntimeServicesGuard services_;
  ProcessControl p_;
};

TEST_F(QueryProcessRun, SelectionThenSortAndTheWayBackFromTheSort) {
  struct Case {
    const char* what;
    bool selection, sort;
    std::vector<uint32_t> answers;
    std::vector<std::string> invoked;
    uint32_t result;
  };
  const std::vector<Case> cases = {
      {"both, ended", true, true, {2, 2}, {"QSLCT EDIT", "QSORT EDIT"}, result::kEnd},
      {"back from the sort", true, true, {2, 5, 2, 1}, {"QSLCT EDIT", "QSORT EDIT", "QSLCT EDIT", "QSORT EDIT"},
       result::kNormal},
      {"back from the selection", true, true, {5}, {"QSLCT EDIT"}, result::kBackwards},
      {"stopped in the selection", true, true, {4}, {"QSLCT EDIT"}, result::kStop},
      {"aborted in the sort", true, true, {2, 37}, {"QSLCT EDIT", "QSORT EDIT"}, result::kAbort},
      {"sort alone, back", false, true, {5}, {"QSORT EDIT"}, result::kBackwards},
      {"selection alone", true, false, {0}, {"QSLCT EDIT"}, result::kNormal},
      {"nothing to edit", false, false, {}, {}, result::kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p_.tables.frames.resize(1);
    g_invoked.clear();
    g_results = c.answers;
    with_frames(c.selection, c.sort);
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(names(), c.invoked);
    EXPECT_EQ(p_.result(), c.result);
  }
}

// With a selection to go back to, the sort's first frame may be left
// backwards (first-frame byte 1); without one it takes the query's own.
TEST_F(QueryProcessRun, TheSortMayBeLeftBackwardsOnlyWithASelectionToGoBackTo) {
  p_.request[kInvocReq.field("first_frame_exit").offset] = 0;
  with_frames(true, true);
  run();
  ASSERT_EQ(g_invoked.size(), 2u);
  EXPECT_EQ(g_invoked[0].first_frame_exit, 0);
  EXPECT_EQ(g_invoked[1].first_frame_exit, 1);

  p_.tables.frames.resize(1);
  g_invoked.clear();
  with_frames(false, true);
  run();
  ASSERT_EQ(g_invoked.size(), 1u);
  EXPECT_EQ(g_invoked[0].first_frame_exit, 0);
}

}  // namespace
}  // namespace vorn
