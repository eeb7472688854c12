// The data set-up on processes compiled from the fixture "areas": one
// memory file per area class (C0 to C12), a parent and children of the
// three sharing levels. Which areas a child shares with its parent, which
// it owns with its parent's values, and which it owns afresh; the chain
// that takes its parent's areas over; a long blank work field.
#include "runtime/process/data_areas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/process_request.h"
#include "interpreter/file_control_area.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/process/invocation.h"
#include "runtime/areas_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/shared_areas.h"

namespace vorn::test {
namespace {

constexpr uint32_t kClasses = 13;
constexpr size_t kValueLength = 4;

std::string value_of(const uint8_t* area) {
  return area ? std::string(reinterpret_cast<const char*>(area), kValueLength) : std::string("null");
}

InvocationRequest child_request(const std::string& name, uint8_t invoc_type, uint8_t return_mode = 1) {
  InvocationRequest r{.proc_type = kProcSubroutine, .invoc_type = invoc_type, .return_mode = return_mode};
  std::memcpy(r.application.data(), "RTA", 3);
  std::memset(r.name.data(), ' ', 30);
  std::memcpy(r.name.data(), name.data(), name.size());
  return r;
}

// What a run of the parent and one child saw of each class's area.
struct Seen {
  uint8_t* parent[kClasses] = {};
  uint8_t* child[kClasses] = {};
  std::string child_value[kClasses];
};

std::string mark_of(uint32_t c) {
  char mark[kValueLength + 1];
  std::snprintf(mark, sizeof mark, "P%-3u", c);
  return mark;
}

class DataAreas : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "areas"}; }

  // The parent marks each class's value ("P" and the class), then invokes the
  // child, which notes its areas and their values.
  Seen run_parent_and_child(uint8_t invoc_type, uint8_t level) {
    Seen seen;
    EventPointScript script;
    const std::string child = "AREAS CHILD " + std::to_string(level);
    script.on("AREAS PARENT", 1, [&](ep_ctx& ctx, ProcessControl& p) {
      for (uint32_t c = 0; c < kClasses; ++c) {
        seen.parent[c] = file_area(p, c);
        if (seen.parent[c]) std::memcpy(seen.parent[c], mark_of(c).data(), kValueLength);
      }
      EXPECT_TRUE(process_seams.invoke_process(ctx.process, child_request(child, invoc_type)));
    });
    script.on(child, 1, [&](ep_ctx&, ProcessControl& p) {
      for (uint32_t c = 0; c < kClasses; ++c) {
        seen.child[c] = file_area(p, c);
        seen.child_value[c] = value_of(seen.child[c]);
      }
    });
    auto r = request("AREAS PARENT");
    run_at_session_level(r.data());
    return seen;
  }
};

// The classes each invocation type and sharing level owns, as the process
// design describes the sharing (class 12 is shared in every case).
const std::set<uint32_t> kOwned[3][3] = {
    {{0, 1, 2, 3, 5, 6, 7, 9, 10, 11}, {0, 1, 2, 5, 6, 9, 10}, {0, 1, 5, 9}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11}, {0, 1, 2, 3, 4, 5, 6, 9, 10}, {0, 1, 2, 3, 4, 5, 9}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
};

TEST(SharingTable, EveryInvocationTypeLevelAndClass) {
  pi_init_shr_tbl();
  for (uint8_t t = 0; t < 3; ++t)
    for (uint8_t l = 0; l < 3; ++l)
      for (uint32_t c = 0; c < kClasses; ++c)
        EXPECT_EQ(shr_tbl(t, l, c), kOwned[t][l].count(c) ? 1 : 0)
            << "type " << int(t) << " level " << int(l) << " class " << c;
  EXPECT_EQ(shr_tbl(3, 0, 0), 1) << "a damaged request shares nothing";
  EXPECT_EQ(shr_tbl(0, 3, 4), 1);
  EXPECT_EQ(shr_tbl(0, 0, 13), 1);
  EXPECT_EQ(std::vector<int>({inheritance_mask(0), inheritance_mask(1), inheritance_mask(2)}),
            std::vector<int>({0x70, 0x60, 0x40}));
  EXPECT_EQ(std::vector<int>({level_mask(0), level_mask(1), level_mask(2)}), std::vector<int>({0x08, 0x0C, 0x0E}));
}

TEST(SharingTable, PoolNamesCarryTheirNumber) {
  char name[11];
  pi_pool_name(name, kSubPoolTemplate, 0x04030201);
  EXPECT_EQ(std::string(name, 11), std::string(" PISUBP\x01\x02\x03\x04", 11));
}

// For each invocation type and sharing level, class by class: a shared
// class is the parent's very area (its value the parent's mark); an owned
// class is another area, which starts with the parent's value only where
// the file's inheritance flags meet both masks (the RELATED cases below:
// SUBPROCESS owns no class whose flags meet its level mask, and DETACHED's
// mask meets no flag of the fixture's files) and with the file's initial
// record otherwise.
TEST_F(DataAreas, ChildAreasByInvocationTypeSharingLevelAndClass) {
  const std::set<uint32_t> kInherits[3][3] = {{{}, {}, {}}, {{4}, {3, 4}, {2, 3, 4}}, {{}, {}, {}}};
  for (uint8_t t = 0; t < 3; ++t)
    for (uint8_t l = 0; l < 3; ++l) {
      SCOPED_TRACE("invocation type " + std::to_string(t) + ", sharing level " + std::to_string(l));
      const Seen seen = run_parent_and_child(t, l);
      for (uint32_t c = 0; c < kClasses; ++c) {
        SCOPED_TRACE("class " + std::to_string(c));
        ASSERT_NE(seen.parent[c], nullptr);
        ASSERT_NE(seen.child[c], nullptr);
        const bool owned = kOwned[t][l].count(c) != 0;
        EXPECT_EQ(seen.child[c] == seen.parent[c], !owned);
        const bool parents_value = !owned || kInherits[t][l].count(c);
        EXPECT_EQ(seen.child_value[c], parents_value ? mark_of(c) : std::string(kValueLength, ' '));
      }
    }
}

// A child that owns a class does not change its parent's area; one that
// shares it changes the parent's value.
TEST_F(DataAreas, AChildWritesIntoSharedAreasOnly) {
  EventPointScript script;
  std::string after[kClasses];
  script.on("AREAS PARENT", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    for (uint32_t c = 0; c < kClasses; ++c) std::memcpy(file_area(p, c), "PPPP", kValueLength);
    EXPECT_TRUE(process_seams.invoke_process(ctx.process, child_request("AREAS CHILD 0", kInvocSubprocess)));
    for (uint32_t c = 0; c < kClasses; ++c) after[c] = value_of(file_area(p, c));
  });
  script.on("AREAS CHILD 0", 1, [&](ep_ctx&, ProcessControl& p) {
    for (uint32_t c = 0; c < kClasses; ++c) std::memcpy(file_area(p, c), "CCCC", kValueLength);
  });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  for (uint32_t c = 0; c < kClasses; ++c) EXPECT_EQ(after[c], kOwned[0][0].count(c) ? "PPPP" : "CCCC") << "class " << c;
}

// A RELATED child chained in place of the process that started its family
// takes that process's SAA records over: the same areas, with their
// values, now owned by the child; the caller's block is gone.
TEST_F(DataAreas, AChainedChildTakesItsParentsAreasOver) {
  EventPointScript script;
  Seen seen;
  uint32_t parent_serial = 0;
  std::vector<size_t> records_of_child(kClasses), records_of_parent(kClasses);
  script.on("AREAS PARENT", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    parent_serial = p.serial;
    for (uint32_t c = 0; c < kClasses; ++c) {
      seen.parent[c] = file_area(p, c);
      std::memcpy(seen.parent[c], mark_of(c).data(), kValueLength);
    }
    process_seams.invoke_process(ctx.process, child_request("AREAS CHILD 0", kInvocRelated, kReturnChain));
  });
  script.on("AREAS CHILD 0", 1, [&](ep_ctx&, ProcessControl& p) {
    for (uint32_t c = 0; c < kClasses; ++c) {
      seen.child[c] = file_area(p, c);
      seen.child_value[c] = value_of(seen.child[c]);
      records_of_child[c] = saa_records_of(c, p.serial).size();
      records_of_parent[c] = saa_records_of(c, parent_serial).size();
    }
    EXPECT_EQ(pcb_of_serial(parent_serial), nullptr) << "the caller went when the child took its place";
  });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  for (uint32_t c = 0; c < kClasses; ++c) {
    SCOPED_TRACE("class " + std::to_string(c));
    const bool shared = kOwned[kInvocRelated][0].count(c) == 0;
    EXPECT_EQ(seen.child[c] == seen.parent[c], shared);
    if (shared) {
      EXPECT_EQ(seen.child_value[c], mark_of(c));
    }
    EXPECT_EQ(records_of_parent[c], 0u);
    EXPECT_GE(records_of_child[c], 1u);
  }
}

// Classes 0 and 12 of one process and its SUBPROCESS child, run twice:
// the child's records are given back when its family ends, and a second
// run of the family starts afresh.
TEST_F(DataAreas, RecordsGoWithTheirFamily) {
  EventPointScript script;
  uint32_t serials[2] = {};
  script.on("AREAS PARENT", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    serials[0] = p.serial;
    process_seams.invoke_process(ctx.process, child_request("AREAS CHILD 0", kInvocSubprocess));
  });
  script.on("AREAS CHILD 0", 1, [&](ep_ctx&, ProcessControl& p) { serials[1] = p.serial; });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  for (uint32_t c = 0; c < kClasses; ++c)
    for (uint32_t s : serials) EXPECT_TRUE(saa_records_of(c, s).empty()) << "class " << c << " serial " << s;
  EXPECT_NE(serials[0], serials[1]);
}

// A 600-byte work field whose initial value is blank starts as 600 blanks,
// not as a 255-byte constant followed by anything else.
TEST_F(DataAreas, ALongBlankFieldStartsAllBlank) {
  EventPointScript script;
  std::string value;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    uint32_t ira = 0;
    const CompiledProcess& em = *compiled_of(p.em);
    for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
      const uint8_t* e = em.data_list.data() + size_t{i} * kDlf.size;
      if (get_u32(e, kDlf.field("length").offset) == 600) ira = i;
    }
    ASSERT_NE(ira, 0u);
    value.assign(reinterpret_cast<const char*>(p.area(ira)), 600);
    std::memset(p.area(ira), 'x', 600);  // the next run starts it afresh
  });
  for (int run = 0; run < 2; ++run) {
    auto r = request("AREAS PARENT");
    run_at_session_level(r.data());
    EXPECT_EQ(value, std::string(600, ' ')) << "run " << run;
  }
}

// Every area of a file's record starts as the file's initial record, also
// those the file's own reference does not name: the record's copy and a
// lookup's key area (other entry kinds of the same area, with their own
// references).
TEST_F(DataAreas, EveryAreaOfAFilesRecordFindsItsFile) {
  EventPointScript script;
  size_t areas = 0;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    const CompiledProcess& em = *compiled_of(p.em);
    for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
      const uint8_t* e = em.data_list.data() + size_t{i} * kDlf.size;
      if (e[kDlf.field("type").offset] != 0 || e[kDlf.field("owner_kind").offset] != 1 ||
          std::memcmp(e + kDlf.field("application").offset, "RTA", 3) != 0)
        continue;
      const std::string initial = value_of(p.area(i));
      for (uint8_t kind : {uint8_t{2}, uint8_t{4}}) {
        std::array<uint8_t, kDlf.size> other{};
        std::memcpy(other.data(), e, kDlf.size);
        other[kDlf.field("type").offset] = kind;
        put_u32(other.data(), kDlf.field("ira").offset, em.data_list_count() + 7);
        std::array<uint8_t, kValueLength> area;
        area.fill('x');
        reports.clear();
        pi_init_area(area.data(), p, other.data(), kValueLength);
        EXPECT_EQ(reports.count(), 0u) << "entry " << i << " as kind " << int(kind);
        EXPECT_EQ(std::string(area.begin(), area.end()), initial) << "entry " << i << " as kind " << int(kind);
      }
      ++areas;
    }
  });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  EXPECT_EQ(areas, kClasses);
}

// Every file slot starts to be opened at the process's pool level, naming
// its compiled file record; the versions the process sees applications
// under: "00" for a system one, its own for its application.
TEST_F(DataAreas, FileSlotsAndVersions) {
  EventPointScript script;
  size_t slots = 0;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    const CompiledProcess& em = *compiled_of(p.em);
    for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
      const uint8_t* e = em.data_list.data() + size_t{i} * kDlf.size;
      if (e[kDlf.field("type").offset] != 1 || std::memcmp(e + kDlf.field("application").offset, "RTA", 3) != 0)
        continue;
      ++slots;
      FileControl slot(p.area(i));
      EXPECT_EQ(slot.open_state(), FileControl::kToOpen) << "entry " << i;
      EXPECT_EQ(slot.open_level(), p.pool_level) << "entry " << i;
      EXPECT_NE(slot.file_number(), 0) << "entry " << i;
      EXPECT_EQ(p.create_levels.at(i), 0u) << "no temporary file";
    }
    EXPECT_EQ(pi_ap_ver(p, "0LA"), "00");
    EXPECT_EQ(pi_ap_ver(p, "RTA"), "01");
  });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  EXPECT_EQ(slots, kClasses) << "one per file C0 to C12";
}

}  // namespace
}  // namespace vorn::test
