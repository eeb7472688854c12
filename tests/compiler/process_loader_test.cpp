// The process loader: the cache with its use counts, orphaned processes, the
// release rules, verification against a changed design, relocation's side
// tables, PL_BLD and PL_SCRATCH, and the keep settings.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "compiled/em_files.h"
#include "compiler/loader/em_relocate.h"
#include "compiler/loader_fixture.h"

namespace vorn::test {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string logged(std::string_view name, std::string_view what) {
  std::string s(name);
  s.resize(30, ' ');
  return s + " - " + std::string(what) + "\n";
}

TEST_F(LoaderTest, AMissCompilesSavesAndCachesAndTheNextRunLoadsTheFile) {
  pcb first = request();
  ASSERT_EQ(pl_get(&first, false), 1);
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(em_file_exists());
  EXPECT_EQ(pl_cached("TST", "01", kInputType, "ORDERS"), first.em);
  // A second request is a cache hit on the same process, one use more.
  pcb second = request();
  ASSERT_EQ(pl_get(&second, false), 1);
  EXPECT_EQ(result(second), kPlCacheHit);
  EXPECT_EQ(second.em, first.em);
  EXPECT_EQ(compiled_of(first.em)->use_count, 2u);
  pl_let_go(first.em);
  pl_let_go(second.em);

  // A new run: the EM file, not a compile.
  pl_end();
  pcb third = request();
  ASSERT_EQ(pl_get(&third, false), 1);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(reports.count(), 0u) << reports.texts()[0];
}

TEST_F(LoaderTest, RelocationFillsTheSideTables) {
  pcb p = request();
  ASSERT_EQ(pl_get(&p, false), 1);
  const CompiledProcess& em = *compiled_of(p.em);
  const LoadedTables& t = p.em->tables;
  ASSERT_EQ(t.code_block_count, 1u);
  EXPECT_EQ(t.code_blocks[0], fm_read_addr(p.em->code_file, 1));
  ASSERT_EQ(t.constant_count, em.count("constant_count"));
  ASSERT_GE(t.constant_count, 1u);
  EXPECT_EQ(t.constants[0], nullptr);
  EXPECT_EQ(t.constants[1], fm_read_addr(p.em->data_file, 1));
  // One slot per data-list reference, empty until the runtime fills them.
  EXPECT_EQ(t.slot_count, em.data_list_count());
  ASSERT_NE(t.slots, nullptr);
  EXPECT_EQ(em.reloc.area_slots.size(), em.data_list_count() + 1u);
  std::string fault;
  EXPECT_TRUE(check_code(em, fault)) << fault;
}

// Each image's access blocks see only that image's items and characters.
TEST_F(LoaderTest, RelocationAttachesEachImageToItsOwnRecords) {
  CompiledProcess em;
  ASSERT_TRUE(build_process(processes[0].data(), em));
  const auto create = [](bool (*describe)(fdb&, KeyArray, SegArray)) -> arb* {
    fdb fd;
    std::array<kdb, kMaxWorkKeys> keys{};
    std::array<key_seg, kMaxWorkSegs> segs{};
    EXPECT_TRUE(describe(fd, keys, segs));
    EXPECT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
    return fd.arb;
  };
  em.sub(SubFile::IM) = create(em_fd_im);
  em.sub(SubFile::IT) = create(em_fd_it);
  for (uint32_t image : {5, 6}) {
    LayoutRecord im(kCimg);
    im.set("image_id", image);
    ASSERT_TRUE(write_from(em.sub(SubFile::IM), im.data(), kCimg.size));
    em.image_lines.emplace_back();
  }
  for (auto [image, row] : {std::pair{5u, 1u}, {6u, 1u}, {5u, 2u}}) {
    LayoutRecord it(kCitm);
    it.set("image_id", image).set("row", row);
    ASSERT_TRUE(write_from(em.sub(SubFile::IT), it.data(), kCitm.size));
  }
  std::string fault;
  ASSERT_TRUE(relocate(em, "01", fault)) << fault;
  ASSERT_EQ(em.reloc.images.size(), 2u);
  for (const RelocatedImage& image : em.reloc.images) {
    ASSERT_NE(image.items, nullptr);
    EXPECT_EQ(image.characters, nullptr) << "the process has no characters";
    std::vector<uint32_t> rows;
    ASSERT_TRUE(start_at(image.items, 0, nullptr, 0));
    std::array<uint8_t, kCitm.size> r{};
    uint16_t length = 0;
    while (read_next_into(image.items, r.data(), kCitm.size, &length)) {
      EXPECT_EQ(get_u32(r.data(), 0), image.image_no);
      rows.push_back(get_u32(r.data(), 4));
    }
    const std::vector<uint32_t> want = image.image_no == 5 ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{1};
    EXPECT_EQ(rows, want);
  }
}

TEST_F(LoaderTest, AProcessInUseSurvivesARecompileOfItsDesign) {
  pcb running = request();
  ASSERT_EQ(pl_get(&running, false), 1);
  edit_orders([](LayoutRecord& r) { r.set("mod_stamp", 1, 13); });

  pcb next = request();
  ASSERT_EQ(pl_get(&next, false), 1);
  EXPECT_EQ(builds, 2);
  ASSERT_NE(next.em, running.em);
  EXPECT_EQ(pl_cached("TST", "01", kInputType, "ORDERS"), next.em);
  // The old one left the cache but keeps all it holds for its user.
  CompiledProcess& old = *compiled_of(running.em);
  EXPECT_TRUE(old.orphaned);
  ASSERT_NE(old.code_file, nullptr);
  std::string fault;
  EXPECT_TRUE(check_code(old, fault)) << fault;
  EXPECT_EQ(pl_live_count(), 2u);
  pl_let_go(running.em);
  EXPECT_EQ(pl_live_count(), 1u) << "discarded with its last use";
  pl_let_go(next.em);
  EXPECT_EQ(pl_live_count(), 1u) << "a cached process stays";
}

TEST_F(LoaderTest, ReleaseFollowsUseAndResidency) {
  pcb orders = request("ORDERS");
  ASSERT_EQ(pl_get(&orders, false), 1);
  CompiledProcess& em = *compiled_of(orders.em);
  EXPECT_FALSE(pl_release(em));
  EXPECT_EQ(em.status, kEmStatusInUse);
  EXPECT_FALSE(pl_discard(em, true));
  pl_let_go(orders.em);

  // Without a USER record the threshold is 1: an unused process of
  // residency 0 makes room for the next one.
  pcb customers = request("CUSTOMERS");
  ASSERT_EQ(pl_get(&customers, false), 1);
  EXPECT_EQ(pl_cached("TST", "01", kInputType, "ORDERS"), nullptr);
  EXPECT_EQ(pl_live_count(), 1u);
  pl_let_go(customers.em);

  // A resident process stays.
  edit_orders([](LayoutRecord& r) { r.set("residency", 101).set("mod_stamp", 1, 13); });
  pcb resident = request("ORDERS");
  ASSERT_EQ(pl_get(&resident, false), 1);
  pl_let_go(resident.em);
  EXPECT_FALSE(pl_release(*compiled_of(resident.em)));
  EXPECT_EQ(compiled_of(resident.em)->status, kEmStatusResident);
  pcb again = request("CUSTOMERS");
  ASSERT_EQ(pl_get(&again, false), 1);
  EXPECT_NE(pl_cached("TST", "01", kInputType, "ORDERS"), nullptr);
  EXPECT_EQ(reports.count(), 0u) << reports.texts()[0];
}

TEST_F(LoaderTest, PlBldCompilesOnceAndLeavesNothingInUse) {
  EXPECT_EQ(PL_BLD("TST", "01", kInputType, "ORDERS", '0'), 1);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(pl_live_count(), 0u) << "released: its residency is below 101";
  EXPECT_TRUE(em_file_exists());

  pcb p = request();
  ASSERT_EQ(pl_get(&p, false), 1);
  EXPECT_EQ(builds, 1) << "loaded from the file PL_BLD saved";
  EXPECT_EQ(PL_BLD("TST", "01", kInputType, "ORDERS", '0'), kPlAlreadyCached);
  EXPECT_EQ(compiled_of(p.em)->use_count, 1u) << "the look-up gave its use back";

  uint32_t status = 0;
  EXPECT_EQ(PL_SCRATCH("TST", "01", kInputType, "ORDERS", status), 1);
  EXPECT_FALSE(em_file_exists());
  EXPECT_EQ(PL_SCRATCH("TST", "01", kInputType, "NO SUCH", status), 0);
  EXPECT_NE(status, 0u);
}

// The design tools build a process with force after saving its statements
// or images, which leaves its PROCESS record and stamps unchanged: a cached
// compile is replaced, so the next run of the session takes the new one,
// while the run that still uses the old compile keeps it.
TEST_F(LoaderTest, AForcedPlBldReplacesTheCachedCompile) {
  pcb running = request();
  ASSERT_EQ(pl_get(&running, false), 1);
  ASSERT_EQ(builds, 1);

  // As the design tools do: the saved compile is removed, then built.
  uint32_t status = 0;
  ASSERT_EQ(PL_SCRATCH("TST", "01", kInputType, "ORDERS", status), 1);
  EXPECT_EQ(PL_BLD("TST", "01", kInputType, "ORDERS", '1'), 1);
  EXPECT_EQ(builds, 2) << "built afresh, not answered from the cache";
  CompiledProcess& old = *compiled_of(running.em);
  EXPECT_TRUE(old.orphaned) << "the running copy left the cache";
  std::string fault;
  EXPECT_TRUE(check_code(old, fault)) << fault;

  pcb next = request();
  ASSERT_EQ(pl_get(&next, false), 1);
  EXPECT_NE(next.em, running.em);
  EXPECT_EQ(builds, 2) << "the next run loads the build PL_BLD saved";
  pl_let_go(running.em);
  pl_let_go(next.em);
  EXPECT_EQ(pl_live_count(), 1u);

  // Unused and cached: the forced build replaces it all the same.
  ASSERT_EQ(PL_SCRATCH("TST", "01", kInputType, "ORDERS", status), 1);
  EXPECT_EQ(PL_BLD("TST", "01", kInputType, "ORDERS", '1'), 1);
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(pl_live_count(), 0u) << "released: its residency is below 101";
  EXPECT_EQ(reports.count(), 0u) << reports.texts()[0];
}

// A run takes ORDERS from the loader while PL_BLD compiles it (here from
// inside the build): the cache keeps that copy, in use, and PL_BLD's own
// compile, which the cache did not take, must go when PL_BLD lets it go.
TEST_F(LoaderTest, PlBldLetsGoOfACompileTheCacheDidNotTake) {
  pcb inner = request();
  bool nested = false;
  pl_process_build = [&](const uint8_t* dproc, pcb&, CompiledProcess& em, bool) {
    ++builds;
    if (!nested) {
      nested = true;
      if (pl_get(&inner, false) != 1) return false;
    }
    return build_process(dproc, em);
  };
  EXPECT_EQ(PL_BLD("TST", "01", kInputType, "ORDERS", '0'), 1);
  EXPECT_EQ(builds, 2);
  ASSERT_NE(inner.em, nullptr);
  EXPECT_EQ(pl_cached("TST", "01", kInputType, "ORDERS"), inner.em);
  EXPECT_EQ(pl_live_count(), 1u) << "PL_BLD's own compile is discarded";
  pl_let_go(inner.em);
  EXPECT_EQ(pl_live_count(), 1u) << "the cached copy stays for the next run";
}

TEST_F(LoaderTest, KeepSettingZeroCompilesEveryTimeAndSavesNothing) {
  edit_orders([](LayoutRecord& r) { r.byte("keep", '0'); });
  for (int run = 1; run <= 2; ++run) {
    pcb p = request();
    ASSERT_EQ(pl_get(&p, false), 1);
    pl_let_go(p.em);
    pl_end();
    EXPECT_EQ(builds, run);
    EXPECT_FALSE(em_file_exists());
  }
}

// The process build itself, on a subroutine without statements: built,
// saved with no frames, images, items or queries, loaded again, and built
// a second time into the same file.
TEST_F(LoaderTest, TheProcessBuildsFileIsSavedLoadedAndRebuiltAlike) {
  pl_process_build = real_build;
  LayoutRecord subroutine = design_process(6, "TOTALS");
  subroutine.set("name_stamp", 0, kOrdersDay).set("name_stamp", 1, kOrdersTime).set("mod_stamp", 0, 3);
  processes = {subroutine};
  write_processes();
  pcb p = request("TOTALS");
  put_uint(p.request, kInvocReq.field("proc_type"), 6);
  const pcb asked = p;
  ASSERT_EQ(pl_get(&p, false), 1) << result(p) << (reports.count() ? reports.texts()[0] : "");
  const auto first = em_records();
  ASSERT_FALSE(first.empty());
  for (SubFile none : {SubFile::FR, SubFile::IM, SubFile::CR, SubFile::IT, SubFile::DL, SubFile::QL, SubFile::QO})
    EXPECT_EQ(get_u32(first[sub_file_at(first, none)].data(), 0), 0u) << sub_file_info(none).name;
  pl_let_go(p.em);
  pl_end();

  pcb again = asked;
  ASSERT_EQ(pl_get(&again, false), 1);
  EXPECT_EQ(em_records(), first) << "loaded, not rebuilt";
  pl_let_go(again.em);
  pl_end();
  uint32_t status = 0;
  ASSERT_EQ(PL_SCRATCH("TST", "01", 6, "TOTALS", status), 1);
  pcb rebuilt = asked;
  ASSERT_EQ(pl_get(&rebuilt, false), 1);
  EXPECT_EQ(em_records(), first);
}

TEST_F(LoaderTest, AMissingProcessIsReported) {
  pcb p = request("NO SUCH");
  EXPECT_EQ(pl_get(&p, false), 0);
  EXPECT_EQ(result(p), kPlNoProcess);
  EXPECT_EQ(builds, 0);
}

// Verification of a loaded file against the design, with the log.
class Verification : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    log_path = root.path() + "/verify.log";
    ASSERT_TRUE(open_verify_log(log_path));
    pcb p = request();
    ASSERT_EQ(pl_get(&p, false), 1);
    pl_let_go(p.em);
    restart();
  }
  // A new run: nothing cached, the log kept.
  void restart() {
    pl_end();
    ASSERT_TRUE(open_verify_log(log_path + std::to_string(++logs)));
  }
  std::string log() { return read_text(log_path + std::to_string(logs)); }
  int get() {
    pcb p = request();
    const int r = pl_get(&p, false);
    if (r) pl_let_go(p.em);
    return r;
  }
  std::string log_path;
  int logs = 0;
};

TEST_F(Verification, AnEditedProcessIsCompiledAfresh) {
  edit_orders([](LayoutRecord& r) { r.set("mod_stamp", 0, 99); });
  ASSERT_EQ(get(), 1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(log(), logged("ORDERS", "Process Modified"));
  // The new file is valid for the edited design.
  restart();
  ASSERT_EQ(get(), 1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(log(), "");
}

TEST_F(Verification, ADictionaryChangeThatSparesTheProcessResavesItOnce) {
  set_appl_stamp(7, 8);
  ASSERT_EQ(get(), 1);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(log(), logged("ORDERS", "RESAVE"));
  const auto records = em_records();
  const size_t ap = sub_file_at(records, SubFile::AP);
  EXPECT_EQ(get_u32(records[ap + 1].data(), kCap.field("dict_stamp").offset), 7u);
  restart();
  ASSERT_EQ(get(), 1);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(log(), "");
}

TEST_F(Verification, AChangedWorkFieldMakesItStale) {
  set_appl_stamp(7, 8);
  LayoutRecord name = work_field("NAME", 1, 10, 5, 1000007, 20);
  name.set("def_stamp", 0, 44);
  LayoutRecord amount = work_field("AMOUNT", 5, 4, 1, 2000011);
  amount.set("digits", 7).set("decimals", 2).byte("signed", '1');
  amount.text("null_value", "-1");
  ASSERT_TRUE(write_design_file("TST", "01", fd_element, {name, amount}));
  ASSERT_EQ(get(), 1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(log(), logged("ORDERS", "WRK changed (NAME                  )"));
}

TEST_F(Verification, AnotherFormatVersionIsCompiledAfresh) {
  auto records = em_records();
  records[0][0] = 71;
  write_em_records(records);
  ASSERT_EQ(get(), 1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(log(), logged("ORDERS", "BAD Version (71:72)"));
  EXPECT_FALSE(reports.contains("not compatible"));
}

}  // namespace
}  // namespace vorn::test
