// Condition branches and labels: the branches the statement compiler emits
// where the condition columns change, where they land, and how labels bind,
// checked on the code read back through the instruction table's decoder;
// then run, with TRAP statements counting what ran.
#include <gtest/gtest.h>

#include "compiler/statements/condition_branches.h"
#include "compiler/statements/control_statements.h"
#include "core/statement_verbs.h"
#include "interpreter/compile_and_run_fixture.h"

namespace vorn::test {
namespace {

class Branches : public CompileAndRun {
 protected:
  void SetUp() override {
    CompileAndRun::SetUp();
    ctl.traps_off = 0;
    trace = &trace_;
    debugger_seams.trap = [](ep_ctx&, ii_blk& blk) {
      trace->push_back(static_cast<int>(blk.ip - blk_start(blk)));
      advance(blk, 4);
    };
  }
  void TearDown() override { trace = nullptr; }
  // Where the code of the run started (block 1 offset 0 for one block).
  static const uint8_t* blk_start(const ii_blk&) { return start; }
  uint32_t run_traced(uint8_t ep) {
    start = fm_read_addr(p.stmt.code_file, 1);
    return run(ep);
  }

  void expect_retest(uint16_t between);

  static inline std::vector<int>* trace = nullptr;
  static inline const uint8_t* start = nullptr;
  std::vector<int> trace_;
};

TEST(ConditionMasks, MergeAndContainment) {
  struct Case {
    const char* p;
    const char* n;
    const char* merged;
  };
  for (const Case& c : {Case{"     ", "T    ", "T    "}, Case{"T    ", "F    ", "T    "}, Case{"T F  ", "FTT  ", "TTF  "},
                        Case{"?????", "  1 0", "  T F"}, Case{"TTTTT", "FFFFF", "TTTTT"}}) {
    EXPECT_EQ(sc_mask_merge(sc_cond_mask(c.p), sc_cond_mask(c.n)), sc_cond_mask(c.merged)) << c.p << "|" << c.n;
  }
  EXPECT_TRUE(mask_contained(sc_cond_mask("TF   "), sc_cond_mask("T    ")));
  EXPECT_FALSE(mask_contained(sc_cond_mask("T    "), sc_cond_mask("TF   ")));
  EXPECT_TRUE(mask_contained(sc_cond_mask("T    "), kMaskNothingTested));
}

TEST_F(Branches, TrueFalseTrueJumpsOverTheFalseStatementAndLandsOnTests) {
  add({Stmt(1, 100, kVerbTrap, "T"), Stmt(1, 200, kVerbTrap, "F"), Stmt(1, 300, kVerbTrap, "T")});
  ASSERT_TRUE(compile());
  EXPECT_EQ(code(),
            "0001:0000  branch target=0001:0028 mask=511\n"
            "0001:0012  trap\n"
            "0001:0016  jump target=0001:0056 mask=511\n"
            "0001:0028  branch target=0001:0056 mask=767\n"
            "0001:0040  trap\n"
            "0001:0044  jump target=0001:0072 mask=767\n"
            "0001:0056  branch target=0001:0072 mask=511\n"
            "0001:0068  trap\n"
            "0001:0072  end_event\n");
  // The condition word starts with every level undefined: neither runs.
  EXPECT_EQ(run_traced(1), 1u);
  EXPECT_TRUE(trace_.empty());
}

TEST_F(Branches, SameMaskAsOtherTextPlacesNoBranch) {
  // "T" and "1" test the same: the second statement needs no test of its
  // own; a statement without conditions takes every pending branch.
  add({Stmt(1, 100, kVerbTrap, "T"), Stmt(1, 200, kVerbTrap, "1"), Stmt(1, 300, kVerbTrap)});
  ASSERT_TRUE(compile());
  EXPECT_EQ(code(),
            "0001:0000  branch target=0001:0020 mask=511\n"
            "0001:0012  trap\n"
            "0001:0016  trap\n"
            "0001:0020  trap\n"
            "0001:0024  end_event\n");
  EXPECT_EQ(run_traced(1), 1u);
  EXPECT_EQ(trace_, (std::vector<int>{20}));
}

// "*" or LABEL between two statements of the same columns: the second one
// tests them again, since a jump may arrive from any state.
void Branches::expect_retest(uint16_t between) {
  Stmt middle(1, 200, between, "T");
  middle.label("AGAIN");
  add({Stmt(1, 100, kVerbTrap, "T"), middle, Stmt(1, 300, kVerbTrap, "T")});
  ASSERT_TRUE(compile());
  EXPECT_EQ(code(),
            "0001:0000  branch target=0001:0032 mask=511\n"
            "0001:0012  trap\n"
            "0001:0016  branch target=0001:0032 mask=511\n"
            "0001:0028  trap\n"
            "0001:0032  end_event\n");
}
TEST_F(Branches, CommentMakesTheNextStatementTestAgain) { expect_retest(kVerbComment); }
TEST_F(Branches, LabelMakesTheNextStatementTestAgain) { expect_retest(kVerbLabel); }

TEST_F(Branches, LabelBeforeNewConditionsStandsOnTheirTest) {
  // GOTO AGAIN re-tests "F": the label binds to the branch of the new
  // columns, not to the statement after it.
  Stmt label(1, 200, kVerbLabel);
  label.label("AGAIN");
  Stmt go(1, 400, kVerbGoto);
  go.label("AGAIN");
  add({Stmt(1, 100, kVerbTrap), label, Stmt(1, 300, kVerbTrap, "F"), go});
  ASSERT_TRUE(compile());
  EXPECT_EQ(code(),
            "0001:0000  trap\n"
            "0001:0004  branch target=0001:0020 mask=767\n"
            "0001:0016  trap\n"
            "0001:0020  go_to target=0001:0004\n"
            "0001:0028  end_event\n");
}

TEST_F(Branches, GotoJumpsForwardAndBack) {
  // 100 TRAP; 200 GOTO SKIP; 300 TRAP; 400 LABEL SKIP; 500 TRAP.
  Stmt go(1, 200, kVerbGoto);
  go.label("SKIP");
  Stmt skip(1, 400, kVerbLabel);
  skip.label("SKIP");
  add({Stmt(1, 100, kVerbTrap), go, Stmt(1, 300, kVerbTrap), skip, Stmt(1, 500, kVerbTrap)});
  ASSERT_TRUE(compile());
  EXPECT_EQ(code(),
            "0001:0000  trap\n"
            "0001:0004  go_to target=0001:0016\n"
            "0001:0012  trap\n"
            "0001:0016  trap\n"
            "0001:0020  end_event\n");
  EXPECT_EQ(run_traced(1), 1u);
  EXPECT_EQ(trace_, (std::vector<int>{0, 16}));
}

TEST_F(Branches, UndefinedAndDuplicateLabelsAreCompileErrors) {
  Stmt go(1, 100, kVerbGoto);
  go.label("NOWHERE");
  Stmt first(1, 200, kVerbLabel), second(1, 300, kVerbLabel);
  first.label("TWICE");
  second.label("TWICE");
  Stmt over(1, 400, kVerbOverflow);
  over.label("ALSO NOWHERE");
  add({go, first, Stmt(1, 250, kVerbTrap), second, over});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{
                          {kMsgLabel, 300}, {kMsgUndefinedLabel, 100}, {kMsgUndefinedLabel, 400}}));
  EXPECT_EQ(code(),
            "0001:0000  go_to target=none\n"
            "0001:0008  trap\n"
            "0001:0012  on_overflow target=none\n"
            "0001:0020  end_event\n");
  // The undefined target is all ones, not "no label".
  const uint8_t* block = fm_read_addr(p.stmt.code_file, 1);
  EXPECT_EQ(get_u32(block, 4), 0xFFFFFFFFu);
  EXPECT_EQ(get_u32(block, 16), 0xFFFFFFFFu);
}

TEST_F(Branches, LabelsBelongToTheirGroup) {
  // A label of event point 1 is not known in event point 2.
  Stmt label(1, 100, kVerbLabel);
  label.label("HERE");
  Stmt go(2, 100, kVerbGoto);
  go.label("HERE");
  add({label, Stmt(1, 200, kVerbTrap), go});
  EXPECT_FALSE(compile());
  EXPECT_EQ(errors(), (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgUndefinedLabel, 100}}));
  EXPECT_EQ(p.stmt.branches.labels.size(), 0u);
  EXPECT_EQ(p.stmt.branches.pending.size(), 0u);
}

}  // namespace
}  // namespace vorn::test
