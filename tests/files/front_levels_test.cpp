// Leaving a recovery level frees every block of that level and of the
// levels inside it, scratches the files whose names the levels own, and
// leaves the blocks of the outer levels alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/recovery_levels.h"
#include "files/front/front_blocks.h"
#include "files/memory/memory_file.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

std::vector<uint8_t> keyed(uint32_t id) {
  std::vector<uint8_t> rec = record_of(32, "....data");
  put_u32(rec.data(), 0, id);
  return rec;
}

// Every block the front's lists reach carries a level no deeper than the
// one given.
void expect_nothing_deeper_than(uint32_t level) {
  for (auto* s = first_in<FileScope>(front.scopes); s; s = next_in(s, &FileScope::link)) {
    EXPECT_LE(s->level, level);
    for (auto* f = first_in<lfb>(s->files); f; f = next_in(f, &lfb::scope_link)) EXPECT_EQ(f->level, s->level);
    for (auto* o = first_in<sarb>(s->slaves); o; o = next_in(o, &sarb::scope_link)) EXPECT_EQ(o->level, s->level);
    for (auto* p = first_in<pfb>(s->physicals); p; p = next_in(p, &pfb::scope_link))
      EXPECT_EQ(p->owner_level, s->level);
  }
  for (auto* g = first_in<MARB>(front.groups); g; g = next_in(g, &MARB::link)) {
    EXPECT_LE(g->level, level);
    for (auto* f = first_in<lfb>(g->files); f; f = next_in(f, &lfb::group_link)) EXPECT_LE(f->level, level);
    for (auto* o = first_in<sarb>(g->slaves); o; o = next_in(o, &sarb::group_link)) EXPECT_LE(o->level, level);
  }
}

class FrontLevels : public FrontTest {
 protected:
  arb* create_memory(const std::string& name, uint32_t level, uint32_t options = fm_option::kKeepOpen) {
    Description d = memory_file(name);
    EXPECT_TRUE(fm_create(d.fd, level, 0, options, 15, 15)) << name << " " << d.fd.status;
    return d.fd.arb;
  }
  // Creates a data file whose name the level owns, and closes it again.
  void create_owned(const std::string& name, uint32_t level) {
    Description owned = data_file(name);
    owned.fd.first_word = level;
    ASSERT_TRUE(fm_create(owned.fd, level, 0, kOwned, 15, 15)) << owned.fd.status;
    ASSERT_TRUE(write_bytes(owned.fd.arb, keyed(4)));
    ASSERT_TRUE(fm_close(owned.fd.arb, 0));
  }
  static constexpr uint32_t kOwned =
      fm_option::kOwnerLevel | fm_option::kKeepOpen | fm_option::kNoDirectory | fm_option::kNoStructChecks;
  // Runs body one level deeper, as every recovery level of the program does.
  void at_new_level(const std::function<void(uint32_t)>& body) {
    protected_call([&] { body(ctl.cur_level); });
  }
};

TEST_F(FrontLevels, LeavingALevelFreesItsBlocksAndNoOthers) {
  arb* outer = create_memory("OUTER", ctl.sys_level);
  ASSERT_TRUE(write_bytes(outer, keyed(1)));
  const BlockCounts at_start = count_blocks();
  BlockCounts at_level_2;
  at_new_level([&](uint32_t two) {
    ASSERT_EQ(two, 2u);
    create_memory("LEVEL2", two);
    AttachRequest request;
    ASSERT_NE(fm_attach(outer, &request, two), nullptr);  // an arb of level 2 on a file of level 1
    create_memory("", two);                              // a temporary file
    at_level_2 = count_blocks();
    EXPECT_EQ(at_level_2.groups, at_start.groups + 2);
    EXPECT_EQ(at_level_2.slaves, at_start.slaves + 3);
    at_new_level([&](uint32_t three) {
      create_memory("LEVEL3", three);
      create_memory("LEVEL2", three);  // the same name again, deeper
      AttachRequest deeper;
      ASSERT_NE(fm_attach(outer, &deeper, three), nullptr);
      EXPECT_NE(scope_of(three), nullptr);
    });
    // Level 3 is gone, level 2 is as it was.
    EXPECT_EQ(scope_of(3), nullptr);
    EXPECT_EQ(count_blocks(), at_level_2);
    expect_nothing_deeper_than(2);
  });
  EXPECT_EQ(scope_of(2), nullptr);
  EXPECT_EQ(count_blocks(), at_start);
  expect_nothing_deeper_than(1);
  // The file of level 1 still works through its arb.
  EXPECT_EQ(read_all(outer), (std::vector<std::vector<uint8_t>>{keyed(1)}));
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(FrontLevels, ALevelsOwnFilesAreScratchedWhenItEnds) {
  seed_dictionary();
  const uint32_t options = kOwned;
  at_new_level([&](uint32_t two) {
    create_owned("OWNED", two);
    // Closed, its physical block stays with the level that owns the name.
    const pfb* physical = first_in<pfb>(scope_of(two)->physicals);
    ASSERT_NE(physical, nullptr);
    EXPECT_EQ(physical->files.first, nullptr);
    Description again = data_file("OWNED");
    again.fd.first_word = two;
    ASSERT_TRUE(fm_open(again.fd, two, options & ~fm_option::kKeepOpen, 15, 15)) << again.fd.status;
    EXPECT_EQ(read_all(again.fd.arb).size(), 1u);
    // A name owned by a level deeper than the open's is refused.
    Description deeper = data_file("DEEPER");
    deeper.fd.first_word = two + 1;
    EXPECT_FALSE(fm_open(deeper.fd, two, options, 15, 15));
    EXPECT_TRUE(reports.contains("alloc_lfb() - bad open scope"));
    reports.clear();
    test_driver.forget();
  });
  EXPECT_TRUE(test_driver.called("scratch", "OWNED"));
  Description after = data_file("OWNED");
  after.fd.first_word = 2;
  EXPECT_FALSE(fm_open(after.fd, 1, fm_option::kNoDirectory | fm_option::kNoStructChecks, 15, 15));
  EXPECT_EQ(after.fd.status, kFmFileNotFound);
  expect_nothing_deeper_than(1);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(FrontLevels, AJumpOutOfNestedLevelsFreesEveryLevelItLeaves) {
  const BlockCounts at_start = count_blocks();
  at_new_level([&](uint32_t two) {
    create_memory("JUMP2", two);
    const uint32_t result = protected_call([&] {
      create_memory("JUMP3", ctl.cur_level);
      protected_call([&] {
        create_memory("JUMP4", ctl.cur_level);
        level_jump(7);
      });
      level_jump(7);
    });
    EXPECT_EQ(result, 7u);
    expect_nothing_deeper_than(2);
  });
  EXPECT_EQ(count_blocks(), at_start);
}

// A file whose name level 2 owns, opened for level 3 too (a call may name a
// deeper level than the current one) when level 2 ends: the deeper level is
// closed first, so the owned file can be scratched.
TEST_F(FrontLevels, AnOwnedFileStillOpenDeeperIsClosedBeforeItIsScratched) {
  seed_dictionary();
  const uint32_t options = kOwned;
  at_new_level([&](uint32_t two) {
    create_owned("OWNED", two);
    Description inner = data_file("OWNED");
    inner.fd.first_word = two;
    ASSERT_TRUE(fm_open(inner.fd, two + 1, options & ~fm_option::kKeepOpen, 15, 15)) << inner.fd.status;
    EXPECT_NE(scope_of(two + 1), nullptr);
  });
  EXPECT_TRUE(test_driver.called("scratch", "OWNED"));
  expect_nothing_deeper_than(1);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// An arb attached from an arb of a deeper level (as the next sequence
// number is read beside a process's own arb) names that arb its file's
// master; when the deeper level ends, the file must not keep pointing at
// the freed arb: its group's first arb is the master again, and the file
// still attaches and closes cleanly.
TEST_F(FrontLevels, AFileOutlivesTheDeeperArbItsLastAttachCameFrom) {
  arb* outer = create_memory("OUTER", ctl.sys_level);
  ASSERT_TRUE(write_bytes(outer, keyed(1)));
  lfb* file = current_stream(outer)->file;
  at_new_level([&](uint32_t two) {
    AttachRequest request;
    arb* process_arb = fm_attach(outer, &request, two);
    ASSERT_NE(process_arb, nullptr);
    AttachRequest beside;
    ASSERT_NE(fm_attach(process_arb, &beside, two), nullptr);
    EXPECT_EQ(file->master, process_arb);
  });
  EXPECT_EQ(file->master, outer);
  AttachRequest again;
  arb* later = fm_attach(outer, &again, ctl.sys_level);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(read_all(later), (std::vector<std::vector<uint8_t>>{keyed(1)}));
  EXPECT_TRUE(fm_close(outer, 0));
  expect_nothing_deeper_than(1);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

}  // namespace
}  // namespace vorn::test
