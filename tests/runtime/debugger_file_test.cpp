// The DBG file: written by the first preparation of a compiled process
// that was never saved, reopened later, checked before use; the marks the
// preparation leaves in the code and the trap table's lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiled/debug_records.h"
#include "compiler/loader/em_file.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/debugger_fixture.h"

namespace vorn::test {
namespace {

class DebuggerFile : public DebuggerRun {
 protected:
  // Replaces the process's DBG file with a header and records.
  ::testing::AssertionResult write_dbg(const std::array<uint8_t, 16>& header, const std::vector<DbgToc>& toc,
                                       const std::vector<DbgTrap>& traps) {
    fdb fd;
    describe_dbg_file(fd, "TST", kVersion, kStampDay, kStampTime);
    if (!fm_scratch(fd, 0) && fd.status != kFmFileNotFound) return ::testing::AssertionFailure() << "scratch";
    constexpr uint32_t kCreate = fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile;
    if (!fm_create(fd, ctl.sys_level, 0, kCreate, 2, 0)) return ::testing::AssertionFailure() << "create";
    bool ok = write_from(fd.arb, header.data(), header.size());
    for (const DbgToc& t : toc) ok = ok && write_from(fd.arb, t.record.data(), 12);
    for (const DbgTrap& t : traps) ok = ok && write_from(fd.arb, t.record.data(), 12);
    ok = fm_close(fd.arb, arb_mode::kCloseAll) && ok;
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "write";
  }
  bool em_file_exists() {
    fdb fd;
    describe_em_file(fd, "TST", kVersion, kStampDay, kStampTime);
    if (!fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) return false;
    EXPECT_TRUE(fm_close(fd.arb, 0));
    return true;
  }
  ::testing::AssertionResult make_em_file() {
    fdb fd;
    describe_em_file(fd, "TST", kVersion, kStampDay, kStampTime);
    if (!fm_scratch(fd, 0) && fd.status != kFmFileNotFound) return ::testing::AssertionFailure() << "scratch EM";
    constexpr uint32_t kCreate = fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile;
    if (!fm_create(fd, ctl.sys_level, 0, kCreate, 2, 0)) return ::testing::AssertionFailure() << "create EM";
    return fm_close(fd.arb, arb_mode::kCloseAll) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
  }
};

TEST_F(DebuggerFile, FirstPreparationWritesTheFileLaterOnesOpenIt) {
  gosub_program();
  ASSERT_TRUE(prepare());
  ASSERT_TRUE(dbg_init(&process));
  // The records went into the file; the compiled process holds them no more.
  EXPECT_EQ(em.toc_file, nullptr);
  EXPECT_EQ(em.trap_file, nullptr);
  DbgFileContents file;
  std::string why;
  ASSERT_EQ(dbg_read_file(em, file, why), DbgRead::ok) << why;
  EXPECT_EQ(file.stamp_day, kStampDay);
  EXPECT_EQ(file.stamp_time, kStampTime);
  ASSERT_EQ(file.toc.size(), 1u);
  EXPECT_EQ(file.toc[0].first_trap(), 0u);
  EXPECT_EQ(file.toc[0].last_trap(), 10u);
  ASSERT_EQ(file.traps.size(), 11u);
  for (size_t i = 0; i < file.traps.size(); ++i) EXPECT_EQ(file.traps[i].line(), (i + 1) * 100);

  // The same compiled process invoked again: its preparation reads the file.
  dbg_release(&process);
  ASSERT_TRUE(dbg_init(&process));
  ASSERT_NE(process.debugger, nullptr);
  EXPECT_EQ(process.debugger->traps.size(), 11u);
  EXPECT_EQ(dbg_toc_of(*process.debugger, 10), &process.debugger->toc[0]);
  EXPECT_EQ(dbg_toc_of(*process.debugger, 11), nullptr);
}

// Every statement with code has its first instruction marked, nothing else
// is; the event point's last statement with code carries the last mark.
TEST_F(DebuggerFile, PreparationMarksStatementStartsAndTheLastStatement) {
  gosub_program();
  ASSERT_TRUE(prepare());
  ASSERT_TRUE(dbg_init(&process));
  //  statement:  100 200 300 500 600 700 800 1000 1100 (400, 900: labels, no code)
  const std::vector<uint16_t> starts = {0, 12, 16, 20, 24, 36, 40, 44, 48};
  const uint8_t* block = em.tables.code_blocks[0];
  // The instructions (52: the END the event point's code closes with).
  for (uint16_t offset : {0, 12, 16, 20, 24, 36, 40, 44, 48, 52}) {
    const bool start = std::find(starts.begin(), starts.end(), offset) != starts.end();
    EXPECT_EQ((block[offset + 2] & kFlagStatementStart) != 0, start) << "offset " << offset;
    EXPECT_EQ((block[offset + 2] & kFlagLastStatement) != 0, offset == 48) << "offset " << offset;
  }
  EXPECT_EQ(instruction_of(400), nullptr);
  EXPECT_EQ(process.debugger->first, 0);
  EXPECT_EQ(process.debugger->last, 10);
  // Every statement with code is found at its first instruction, and by
  // an address inside it.
  for (size_t i = 0; i < process.debugger->traps.size(); ++i) {
    DbgTrap& t = process.debugger->traps[i];
    if (!t.instruction) continue;
    int32_t index = -1;
    EXPECT_EQ(dbg_find_trap(*process.debugger, t.instruction, index), &t);
    EXPECT_EQ(index, static_cast<int32_t>(i));
  }
  int32_t index = -1;
  EXPECT_EQ(dbg_find_trap(*process.debugger, block + 4, index), nullptr);  // inside the first GOSUB
  EXPECT_EQ(index, -1);
  EXPECT_EQ(dbg_find_prev_trap(em, *process.debugger, block + 8, index)->line(), 100u);
  EXPECT_EQ(index, 0);
}

// An event point without statements cannot stop: the preparation says so.
TEST_F(DebuggerFile, AnEventPointWithoutStatementsIsNotPrepared) {
  gosub_program();
  ASSERT_TRUE(prepare());
  em.event_point = 2;
  EXPECT_FALSE(dbg_init(&process));
  em.event_point = 81;  // above the event points: other compiled code
  EXPECT_FALSE(dbg_init(&process));
}

// Each way a DBG file can be foreign or damaged, made from the sound file
// the first preparation wrote. A damaged file is refused and its EM file
// removed, so the next run compiles afresh; a foreign one is only refused.
TEST_F(DebuggerFile, DamagedAndForeignFilesAreRefused) {
  gosub_program();
  ASSERT_TRUE(prepare());
  ASSERT_TRUE(dbg_init(&process));
  dbg_release(&process);
  DbgFileContents sound;
  std::string why;
  ASSERT_EQ(dbg_read_file(em, sound, why), DbgRead::ok);
  std::array<uint8_t, 16> header{};
  put_u32(header.data(), 0, kStampDay);
  put_u32(header.data(), 4, kStampTime);
  put_u32(header.data(), 8, 1);
  put_u32(header.data(), 12, 11);

  using Edit = std::function<void(std::array<uint8_t, 16>&, std::vector<DbgToc>&, std::vector<DbgTrap>&)>;
  auto trap_position = [](uint16_t block, uint16_t offset) {
    return [=](std::array<uint8_t, 16>&, std::vector<DbgToc>&, std::vector<DbgTrap>& traps) {
      put_u32(traps[3].record.data(), 0, code_ref(block, offset));
    };
  };
  struct Case {
    const char* what;
    Edit edit;
    DbgRead read;
  };
  const Case cases[] = {
      {"sound", [](auto&, auto&, auto&) {}, DbgRead::ok},
      {"another name stamp", [](auto& h, auto&, auto&) { put_u32(h.data(), 4, kStampTime + 1); }, DbgRead::foreign},
      {"no TOC records", [](auto& h, auto&, auto&) { put_u32(h.data(), 8, 0); }, DbgRead::foreign},
      {"no trap records", [](auto& h, auto&, auto&) { put_u32(h.data(), 12, 0); }, DbgRead::foreign},
      {"more trap records counted than there are", [](auto& h, auto&, auto&) { put_u32(h.data(), 12, 12); },
       DbgRead::damaged},
      {"a huge count", [](auto& h, auto&, auto&) { put_u32(h.data(), 12, 0xFFFFFFF0u); }, DbgRead::damaged},
      {"a sequence number not below the TOC count", [](auto&, auto& toc, auto&) { toc[0].record[1] = 1; },
       DbgRead::damaged},
      {"a last trap index beyond the trap records",
       [](auto&, auto& toc, auto&) { put_u32(toc[0].record.data(), 8, 11); }, DbgRead::damaged},
      {"a first trap index after the last",
       [](auto&, auto& toc, auto&) { put_u32(toc[0].record.data(), 4, 5), put_u32(toc[0].record.data(), 8, 2); },
       DbgRead::damaged},
      {"a code block beyond the code", trap_position(2, 0), DbgRead::damaged},
      {"code block 0", trap_position(0, 8), DbgRead::damaged},
      {"an offset of 2017 or more", trap_position(1, 2020), DbgRead::damaged},
      {"an offset that is no multiple of 4", trap_position(1, 6), DbgRead::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, 16> h = header;
    std::vector<DbgToc> toc = sound.toc;
    std::vector<DbgTrap> traps = sound.traps;
    c.edit(h, toc, traps);
    ASSERT_TRUE(write_dbg(h, toc, traps));
    ASSERT_TRUE(make_em_file());
    DbgFileContents read;
    EXPECT_EQ(dbg_read_file(em, read, why), c.read) << why;
    // The preparation refuses what the reader refuses, and keeps no block.
    EXPECT_EQ(dbg_init(&process), c.read == DbgRead::ok);
    EXPECT_EQ(process.debugger != nullptr, c.read == DbgRead::ok);
    EXPECT_EQ(em_file_exists(), c.read != DbgRead::damaged);
    dbg_release(&process);
  }
}

TEST_F(DebuggerFile, AMissingFileLeavesTheDebuggerOff) {
  gosub_program();
  ASSERT_TRUE(prepare());
  em.toc_file = nullptr;  // as after a save whose DBG file went missing
  em.trap_file = nullptr;
  DbgFileContents read;
  std::string why;
  EXPECT_EQ(dbg_read_file(em, read, why), DbgRead::missing);
  EXPECT_FALSE(dbg_init(&process));
  EXPECT_EQ(process.debugger, nullptr);
}

// The search back from an address inside a statement: into the block read
// before the one that holds the address, and no further.
TEST(DebuggerTraps, SearchBackCrossesOneBlockBoundaryOnly) {
  std::array<std::array<uint8_t, kCodeBlockSize>, 4> code{};
  std::array<uint8_t*, 4> blocks{};
  std::array<uint8_t, 16> elsewhere{};
  for (size_t b = 0; b < code.size(); ++b) blocks[b] = code[b].data();
  EM em;
  em.tables.code_blocks = blocks.data();
  em.tables.code_block_count = 4;
  dbg_blk blk;
  // Block 1: a statement at 2000; block 2: one at 100; block 3: none;
  // block 4: one at 400; and a statement without code.
  const std::vector<std::pair<int, uint16_t>> at = {{0, 2000}, {1, 100}, {-1, 0}, {3, 400}};
  blk.traps.resize(at.size());
  for (size_t i = 0; i < at.size(); ++i) {
    put_u32(blk.traps[i].record.data(), 4, static_cast<uint32_t>((i + 1) * 100));
    if (at[i].first < 0) continue;
    blk.traps[i].instruction = blocks[at[i].first] + at[i].second;
    blk.by_address.push_back(&blk.traps[i]);
  }
  std::sort(blk.by_address.begin(), blk.by_address.end(), dbg_trap_sort_cmp);
  struct Case {
    const char* what;
    const uint8_t* address;
    int32_t index;  // -1: none
  };
  const Case cases[] = {
      {"back across the boundary", blocks[1] + 8, 0},
      {"at the start", blocks[1] + 100, 1},
      {"inside", blocks[1] + 236, 1},
      {"from an empty block into the one before", blocks[2] + 1000, 1},
      {"never two blocks back", blocks[3] + 8, -1},
      {"in the last block", blocks[3] + 2023, 3},
      {"before the first statement", blocks[0] + 12, -1},
      {"outside the code", elsewhere.data(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t index = 99;
    DbgTrap* found = dbg_find_prev_trap(em, blk, c.address, index);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(found, c.index < 0 ? nullptr : &blk.traps[c.index]);
  }
  int32_t index = 99;
  EXPECT_EQ(dbg_find_trap(blk, nullptr, index), nullptr);  // a statement without code never matches
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace vorn::test
