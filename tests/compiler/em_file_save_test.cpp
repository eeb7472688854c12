// EM files: their names, a save read back and saved again unchanged, two
// compiles of one design giving the same file, damaged files removed and
// the process compiled afresh, and the emdump listing of a saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiled/em_files.h"
#include "compiler/loader/em_dump.h"
#include "compiler/loader_fixture.h"
#include "support/full_disk.h"
#include "support/program_run.h"

namespace vorn::test {
namespace {

TEST(EmFileNames, EveryStampGivesAFileNameOfTheAlphabet) {
  struct Case {
    uint32_t day, time;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, "BBBBBBBB"},
      {45000, 0, "J5RDH5QD"},
      {45000 + 36500, 0, "J5RDH5QD"},  // the day counts modulo 36500
      {45000, 8639999, "J5D1HJ1D"},
      // The "none" stamp wraps the time: every digit still names a letter.
      {0xFFFFFFFF, 0xFFFFFFFF, "Y3FYKLYF"},
  };
  for (const Case& c : cases) {
    const std::array<char, 8> name = pl_gen_nam(c.day, c.time);
    EXPECT_EQ(std::string(name.data(), 8), c.name) << c.day << " " << c.time;
  }
}

class EmFile : public LoaderTest {
 protected:
  // A first run: compiled, saved, relocated and cached; then forgotten, so
  // that the next pl_get goes to the file.
  void compile_and_save() {
    pcb p = request();
    ASSERT_EQ(pl_get(&p, false), 1) << result(p);
    pl_let_go(p.em);
    pl_end();
    ASSERT_EQ(builds, 1);
  }
};

TEST_F(EmFile, ASavedProcessLoadsAndSavesAgainToTheSameRecords) {
  compile_and_save();
  const auto saved = em_records();
  ASSERT_GT(saved.size(), 23u);
  EXPECT_EQ(saved[0].size(), kEmControlSize);
  // The control block keeps no run-time slot.
  EXPECT_EQ(get_u32(saved[0].data(), kEmControl.field("use_count").offset), 0u);
  EXPECT_EQ(get_u32(saved[0].data(), kEmControl.field("code_file").offset), 0u);
  EXPECT_EQ(get_u32(saved[0].data(), kEmControl.field("toc_count").offset), 0xFFFFFFFFu);

  pcb p = request();
  std::unique_ptr<CompiledProcess> loaded;
  ASSERT_EQ(pl_load(processes[0].data(), p, loaded), EmLoad::loaded);
  ASSERT_TRUE(pl_put(*loaded));
  EXPECT_EQ(em_records(), saved);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(reports.count(), 0u) << reports.texts()[0];
}

TEST_F(EmFile, TwoCompilesOfOneDesignGiveTheSameFile) {
  compile_and_save();
  const auto first = em_records();
  uint32_t status = 0;
  ASSERT_EQ(PL_SCRATCH("TST", "01", kInputType, "ORDERS", status), 1);
  ASSERT_FALSE(em_file_exists());
  pcb p = request();
  ASSERT_EQ(pl_get(&p, false), 1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(em_records(), first);
}

// An image's lines follow the data-list table, as many as its rows, each
// of its width; a file that promises more lines than it holds is damaged.
TEST_F(EmFile, ImageLinesTravelAfterTheDataList) {
  CompiledProcess em;
  ASSERT_TRUE(build_process(processes[0].data(), em));
  fdb fd;
  std::array<kdb, kMaxWorkKeys> keys{};
  std::array<key_seg, kMaxWorkSegs> segs{};
  ASSERT_TRUE(em_fd_im(fd, keys, segs));
  ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
  em.sub(SubFile::IM) = fd.arb;
  const std::vector<std::pair<uint32_t, std::string>> images = {{1, "first line second line"}, {2, ""}};
  for (const auto& [id, text] : images) {
    LayoutRecord im(kCimg);
    im.set("image_id", id).set("rows", text.empty() ? 0 : 2).set("columns", 11);
    ASSERT_TRUE(write_from(em.sub(SubFile::IM), im.data(), kCimg.size));
    em.image_lines.emplace_back(text.begin(), text.end());
  }
  ASSERT_TRUE(pl_put(em));
  const auto records = em_records();
  ASSERT_EQ(std::string(records[records.size() - 2].begin(), records[records.size() - 2].end()), "first line ");
  ASSERT_EQ(std::string(records.back().begin(), records.back().end()), "second line");

  pcb p = request();
  std::unique_ptr<CompiledProcess> loaded;
  ASSERT_EQ(pl_load(processes[0].data(), p, loaded), EmLoad::loaded);
  EXPECT_EQ(loaded->image_lines, em.image_lines);

  auto short_of_lines = records;
  short_of_lines.pop_back();
  write_em_records(short_of_lines);
  EXPECT_EQ(pl_load(processes[0].data(), p, loaded), EmLoad::damaged);
  EXPECT_FALSE(em_file_exists());
}

// A save that does not fit on the disk: the compiled process still runs,
// the failed write is reported and is the request's result, and no cut EM
// file is left for the next run to load.
TEST_F(EmFile, ASaveThatDoesNotFitLeavesNoFile) {
  FullDisk disk(root.path() + "/TST/Em", 0);
  CompiledProcess em;
  ASSERT_TRUE(build_process(processes[0].data(), em));
  const int put = disk.run_here([&] { return pl_put(em) ? 1 : 0; });
  EXPECT_EQ(put, 0);
  EXPECT_EQ(em.status, kFmWriteFailed);
  EXPECT_TRUE(reports.contains("pl_put() - EM create failed (status 200380)")) << testing::PrintToString(reports.texts());
  EXPECT_FALSE(em_file_exists());
  for (const auto& e : std::filesystem::directory_iterator(disk.path()))
    EXPECT_NE(e.path().extension(), ".dat") << e.path() << " is left";
}

uint32_t code_ref(uint16_t block, uint16_t offset) { return uint32_t{block} | uint32_t{offset} << 16; }

// The first instruction of a code block (16 bytes) replaced by a jump to
// target and two instructions of 4 bytes.
void jump_first(std::vector<uint8_t>& block, CodePosition target) {
  encode(block.data(), inst::go_to{.target = target});
  encode(block.data() + 8, inst::end_event{});
  encode(block.data() + 12, inst::end_event{});
}

// A jump to an instruction's start, and event points that name none or an
// instruction's start, load as they are.
TEST_F(EmFile, CodePositionsAtInstructionsLoad) {
  compile_and_save();
  auto records = em_records();
  const size_t code = sub_file_at(records, SubFile::IN);
  jump_first(records[code + 1], {1, 8});
  put_u32(records[0].data(), kEmEventPointRefs + 4, code_ref(1, 16));
  put_u32(records[0].data(), kEmEventPointRefs + 8, code_ref(kNoCode, 0));
  write_em_records(records);
  const int before = builds;
  pcb p = request();
  ASSERT_EQ(pl_get(&p, false), 1) << result(p);
  EXPECT_EQ(builds, before) << "the file was loaded";
  EXPECT_EQ(reports.count(), 0u) << reports.texts()[0];
  pl_let_go(p.em);
}

// Each damage leaves a file the loader removes; the process is compiled
// afresh and saved whole: nothing of the damaged file ever runs.
TEST_F(EmFile, DamagedFilesAreRemovedAndTheProcessCompiledAfresh) {
  compile_and_save();
  const auto good = em_records();
  using Records = std::vector<std::vector<uint8_t>>;
  struct Case {
    const char* what;
    std::function<void(Records&)> damage;
  };
  const size_t code = sub_file_at(good, SubFile::IN);
  const Case cases[] = {
      {"no records", [](Records& r) { r.clear(); }},
      {"the control block alone", [](Records& r) { r.resize(1); }},
      {"cut among the sub-files", [](Records& r) { r.resize(4); }},
      {"cut in the data-list table", [](Records& r) { r.pop_back(); }},
      {"a short control block", [](Records& r) { r[0].resize(kEmControlSize - 1); }},
      {"a count beyond the records", [](Records& r) { put_u32(r[1].data(), 0, 0x7FFFFFFF); }},
      {"a data-list count beyond the table",
       [](Records& r) { put_u32(r[0].data(), kEmControl.field("data_list_count").offset, 5000); }},
      {"a data-list count below the references",
       [](Records& r) {
         const size_t at = kEmControl.field("data_list_count").offset;
         put_u32(r[0].data(), at, get_u32(r[0].data(), at) - 1);
       }},
      {"a constant count that is not the constants'",
       [](Records& r) {
         const size_t at = kEmControl.field("constant_count").offset;
         put_u16(r[0].data(), at, static_cast<uint16_t>(get_u16(r[0].data(), at) + 1));
       }},
      {"a bad opcode", [code](Records& r) { put_u16(r[code + 1].data(), 0, 0xFFF0); }},
      // The second instruction, ld_addr_2 at 16, names its area at 20.
      {"a reference beyond the data list", [code](Records& r) { put_u32(r[code + 1].data(), 20, 99); }},
      {"a data-list reference of none where one is needed", [code](Records& r) { put_u32(r[code + 1].data(), 20, 0); }},
      // Code the interpreter would start decoding in the wrong place: it
      // would run operand bytes, or bytes past the code, as instructions
      // whose references nobody checked.
      {"a jump into the middle of an instruction", [code](Records& r) { jump_first(r[code + 1], {1, 4}); }},
      {"a jump to a block the process does not have", [code](Records& r) { jump_first(r[code + 1], {2, 0}); }},
      {"a jump past the usable part of the block", [code](Records& r) { jump_first(r[code + 1], {1, 2020}); }},
      {"an event point starting beyond the code blocks",
       [](Records& r) { put_u32(r[0].data(), kEmEventPointRefs + 4, code_ref(5, 0)); }},
      {"an event point starting inside an instruction",
       [](Records& r) { put_u32(r[0].data(), kEmEventPointRefs + 4 * 3, code_ref(1, 4)); }},
      {"an event point starting past the usable part of the block",
       [](Records& r) { put_u32(r[0].data(), kEmEventPointRefs + 4 * 11, code_ref(1, 2020)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records damaged = good;
    c.damage(damaged);
    write_em_records(damaged);
    const int before = builds;
    reports.clear();
    pcb p = request();
    ASSERT_EQ(pl_get(&p, false), 1) << result(p);
    EXPECT_EQ(builds, before + 1);
    EXPECT_EQ(em_records(), good);
    EXPECT_GT(reports.count(), 0u) << "a damaged file is reported";
    pl_let_go(p.em);
    pl_end();
  }
}

// The listing emdump prints: the data list, the code disassembled, and the
// sub-files record by record.
TEST_F(EmFile, EmdumpPrintsTheSavedProcess) {
  compile_and_save();
  const std::array<char, 8> name = pl_gen_nam(kOrdersDay, kOrdersTime);
  std::string listing;
  ASSERT_TRUE(dump_em_file("TST", "01", std::string_view(name.data(), 8), listing)) << listing;
  const size_t tables = listing.find("data list:");
  ASSERT_NE(tables, std::string::npos) << listing;
  EXPECT_EQ(listing.substr(tables),
            "data list: 3 entries\n"
            "  0: class=0 application=x000000 area_no=0 offset=0 length=0 ira=0 type=0 owner_kind=0 "
            "class_byte_1=0 class_byte_2=0\n"
            "  1: class=1 application=\"TST\" area_no=7 offset=0 length=50 ira=1 type=0 owner_kind=2 "
            "class_byte_1=0 class_byte_2=0\n"
            "  2: class=1 application=\"TST\" area_no=7 offset=20 length=10 ira=2 type=0 owner_kind=2 "
            "class_byte_1=0 class_byte_2=0\n"
            "  3: class=2 application=\"TST\" area_no=11 offset=0 length=4 ira=3 type=0 owner_kind=2 "
            "class_byte_1=0 class_byte_2=0\n"
            "code: 1 blocks\n"
            "0001:0000  ld_occ_1 area=ira#2 element_length=10 occurrence=3\n"
            "0001:0016  ld_addr_2 area=ira#3\n"
            "0001:0024  cnst_3 data=cn#3\n");
  EXPECT_NE(listing.find("EM/AP:\n  application=\"TST\" version=\"01\""), std::string::npos) << listing;

  // The tool prints the same on a data root of its own process.
  const ProgramRun run = run_program(EMDUMP_BINARY, "--root " + root.path() + " TST 01 " + std::string(name.data(), 8));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, listing);
  EXPECT_EQ(run_program(EMDUMP_BINARY, "TST 01").status, 2);
  // A process never saved: the file looked for is named.
  const ProgramRun missing = run_program(EMDUMP_BINARY, "--root " + root.path() + " TST 01 NOSUCHEM");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("cannot open the EM file " + root.path() + "/"), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("/NOSUCHEM (status "), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace vorn::test
