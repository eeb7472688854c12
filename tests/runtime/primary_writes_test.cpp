// The PCF writes and the delete: stamps, event points, the scroll row, the
// change and delete cascades to PART ENTRY, and the protection that keeps
// a record and its dependants.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "compiled/em_files.h"
#include "core/system_files.h"
#include "core/system_services.h"
#include "files/status/file_status.h"
#include "runtime/files/record_cascades.h"
#include "runtime/files/record_stamps.h"
#include "runtime/records_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "support/seam_guard.h"

namespace vorn::test {
namespace {

// ---- stamps

struct FixedStamp {
  static inline uint32_t day = 0, hundredths = 0;
  static inline const char* user = "ABC";
  static void now(uint32_t* d, uint32_t* h) { *d = day, *h = hundredths; }
  static void user_id(char out[3]) { std::memcpy(out, user, 3); }
  // The clock at local time y-m-d 10:30.
  static void at(int year, int month, int mday) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = mday, t.tm_hour = 10, t.tm_min = 30;
    ss_datetime_of(t, 0, &day, &hundredths);
  }
};

TEST_F(RecordsTest, AnAddStampsEveryStampFieldAndARewriteOnlyTheChangedOnes) {
  RuntimeServicesGuard stamps([](RuntimeServices& s) {
    s.now = FixedStamp::now;
    s.user_id = FixedStamp::user_id;
  });
  with_stock_entry([&](ProcessControl& p) {
    const StockLayout at(p);
    ASSERT_GE(at.added_by, 0);
    ASSERT_GE(at.changed_on, 0);
    uint8_t* record = p.pcf_access->record;
    // The day stamps are binary dates: the day number of the clock.
    ASSERT_EQ(at.date_length, 4);
    auto stamps_of = [&] {
      return std::vector<std::string>{text_of(record, at.added_by, 3), text_of(record, at.changed_by, 3),
                                      std::to_string(get_u32(record, at.added_on)),
                                      std::to_string(get_u32(record, at.changed_on))};
    };
    FixedStamp::at(2024, 3, 1);
    const std::string march_1 = std::to_string(FixedStamp::day);
    set_mode(p, input_mode::kAdd);
    FixedStamp::at(2024, 2, 29);
    const std::string february_29 = std::to_string(FixedStamp::day);
    FixedStamp::user = "ABC";
    put_u32(record, 0, 7);
    set_stock_text(record, "SEVENTH");
    ASSERT_TRUE(pi_write(p)) << p.pcf_access->status;
    EXPECT_EQ(events_of("STOCK ENTRY"), (std::vector<std::string>{"11", "4", "5"}));
    EXPECT_EQ(stock_text(p.before_image()), "SEVENTH") << "the before image is the record written";

    set_mode(p, input_mode::kCurrentChange);
    std::memset(record, 0, 8);
    ASSERT_TRUE(read_stock(p, 7));
    EXPECT_EQ(stamps_of(), (std::vector<std::string>{"ABC", "ABC", february_29, february_29}));

    FixedStamp::at(2024, 3, 1);
    FixedStamp::user = "XYZ";
    set_stock_text(record, "CHANGED");
    events_of("STOCK ENTRY");
    ASSERT_TRUE(pi_rewrite(p)) << p.pcf_access->status;
    EXPECT_EQ(events_of("STOCK ENTRY"), (std::vector<std::string>{"11", "4", "11", "5"}));
    ASSERT_TRUE(read_stock(p, 7));
    EXPECT_EQ(stock_text(record), "CHANGED");
    EXPECT_EQ(stamps_of(), (std::vector<std::string>{"ABC", "XYZ", february_29, march_1}));
    EXPECT_EQ(stock_text(p.after_image()), "CHANGED");
  });
}

TEST_F(RecordsTest, AWriteInAProcessWithAScrollBlockAddsItsCurrentRow) {
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kAdd);
    p.tables.has_scroll = true;
    put_u32(p.pcf_access->record, 0, 8);
    ASSERT_TRUE(pi_write(p));
    ASSERT_EQ(p.tables.scroll.rows.size(), 1u);
    ASSERT_TRUE(p.tables.scroll.has_current());
    EXPECT_EQ(p.tables.scroll.current->position, p.position);
    EXPECT_FALSE(p.position.empty());
    p.tables.has_scroll = false;
  });
}

TEST_F(RecordsTest, AWriteOfAKeyThatIsThereFailsBeforeEventPoint5) {
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kAdd);
    put_u32(p.pcf_access->record, 0, 1);
    EXPECT_FALSE(pi_write(p));
    EXPECT_EQ(p.pcf_access->status, kFmDuplicateKey);
    EXPECT_EQ(p.result(), pcf_result::kFileFailed);
    EXPECT_EQ(events_of("STOCK ENTRY"), (std::vector<std::string>{"11", "4"}));
  });
}

// An event point of a write whose code ran an ERROR refuses the write with
// its own result (the reads' are in primary_reads_test.cpp); EP11's and
// EP4's refusals keep the record out of the file, EP5 comes after it.
TEST_F(RecordsTest, AnEventPointThatReportsAnErrorRefusesTheWrite) {
  struct Case {
    uint16_t event_point;
    uint32_t result;
    bool written;
  };
  const Case cases[] = {
      {pcf_event::kExtendedValues, pcf_result::kExtendedFailed, false},
      {pcf_event::kPreUpdate, pcf_result::kPreUpdateFailed, false},
      {pcf_event::kPostUpdate, pcf_result::kPostUpdateFailed, true},
  };
  const auto nothing = [](ep_ctx&, ProcessControl&) {};
  uint32_t key = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event_point);
    script().on("STOCK ENTRY", c.event_point, [](ep_ctx& ctx, ProcessControl&) { ++ctx.errors; });
    with_stock_entry([&](ProcessControl& p) {
      set_mode(p, input_mode::kAdd);
      put_u32(p.pcf_access->record, 0, key);
      EXPECT_FALSE(pi_write(p));
      EXPECT_EQ(p.result(), c.result);
      script().on("STOCK ENTRY", c.event_point, nothing);
      set_mode(p, input_mode::kCurrentChange);
      EXPECT_EQ(read_stock(p, key), c.written);
    });
    script().on("STOCK ENTRY", c.event_point, nothing);
    ++key;
  }
  // Code that ends on a false condition without an ERROR is no failure.
  script().on("STOCK ENTRY", pcf_event::kPreUpdate, [](ep_ctx& ctx, ProcessControl&) { ctx.result = 0x2FF; });
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kAdd);
    put_u32(p.pcf_access->record, 0, key);
    EXPECT_TRUE(pi_write(p));
  });
}

// ---- cascades: STOCK ENTRY's option "P" runs PART ENTRY on the parts whose
// code is the stock's; the code is passed with the cascade flag.

class Cascades : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    if (HasFatalFailure()) return;
    const FrameRef frame{kProcInput, "STOCK ENTRY", 1, 1};
    ASSERT_TRUE(write_design_file("RTA", "01", fd_frame, {design_frame(frame)}));
    ASSERT_TRUE(write_design_file("RTA", "01", fd_image, {design_image(frame, 1).set("rows", 2).set("cols", 40)}));
    ASSERT_TRUE(write_design_file("RTA", "01", fd_row, {design_row(frame, 1, 1, "Stock")}));
    ASSERT_TRUE(write_design_file(
        "RTA", "01", fd_child,
        {design_child(frame, 0, 'P', 1, kProcInput, "RTA", "PART ENTRY").byte("flag_114", '1').byte("flag_115", '1')}));
    ASSERT_TRUE(write_design_file(
        "RTA", "01", fd_select,
        {design_select(frame, 0, 'P', 1, 1, "RTA", "PART CODE", "RTA", "STOCK CODE").byte("flag_48", '1')}));
    run_part_entry_as_cascade();
  }

  // PART ENTRY as a cascade child: every record of its scope rewritten or
  // deleted, as the Input process's cascade run does.
  void run_part_entry_as_cascade() {
    script().on("PART ENTRY", 1, [this](ep_ctx&, ProcessControl& c) {
      cascades_.push_back(c.subtype());
      set_mode(c, c.subtype() == 2 ? input_mode::kDelete : input_mode::kCurrentChange);
      while (pi_readnext(c, 0)) {
        if (!(c.subtype() == 2 ? pi_del(c) : pi_rewrite(c))) break;
      }
    });
  }

  // {part number, code} of every PART record.
  std::vector<std::pair<uint32_t, std::string>> parts() {
    std::vector<std::pair<uint32_t, std::string>> out;
    TypeRoutinesGuard routines(kProcInput, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
    script().on("PART ENTRY", 1, [&](ep_ctx&, ProcessControl& c) {
      for (bool ok = pi_read(c, arb_mode::kFirst); ok; ok = pi_readnext(c, 0))
        out.emplace_back(number_of(c.pcf_access->record), text_of(c.pcf_access->record, 4, 4));
    });
    auto r = request("PART ENTRY", kProcInput);
    run_at_session_level(r.data());
    run_part_entry_as_cascade();
    return out;
  }

  static void set_code(ProcessControl& p, const std::string& code) {
    std::string padded = code;
    padded.resize(4, ' ');
    std::memcpy(p.pcf_access->record + 32, padded.data(), 4);
  }

  std::vector<uint8_t> cascades_;  // the subtype of each cascade run of PART ENTRY
};

TEST_F(Cascades, AChangedCodeReachesTheDependantsAndTheChildRunsNeitherEventPoint4Nor5) {
  with_stock_entry([&](ProcessControl& p) {
    ASSERT_EQ(p.tables.children.at(1).record.at(cascade_byte::kChange), cascade_byte::kChangeMarked);
    set_mode(p, input_mode::kCurrentChange);
    // A change that leaves the code alone runs no child.
    ASSERT_TRUE(read_stock(p, 3));
    set_stock_text(p.pcf_access->record, "THIRD AGAIN");
    ASSERT_TRUE(pi_rewrite(p)) << p.pcf_access->status;
    EXPECT_TRUE(cascades_.empty());
    // A new code does.
    ASSERT_TRUE(read_stock(p, 3));
    set_code(p, "C30");
    events_of("PART ENTRY");
    ASSERT_TRUE(pi_rewrite(p)) << p.pcf_access->status;
    EXPECT_EQ(cascades_, std::vector<uint8_t>{1});
    EXPECT_EQ(events_of("PART ENTRY"), (std::vector<std::string>{"3", "11", "11", "11", "3", "11", "11", "11"}))
        << "per part: read (3, 11), rewrite (11, 11)";
    EXPECT_EQ(text_of(p.pcf_access->record, 32, 4), "C30") << "the record area holds the record as changed";
    EXPECT_EQ(p.frame.child, nullptr) << "the current child is put back";
  });
  EXPECT_EQ(parts(), (std::vector<std::pair<uint32_t, std::string>>{{1, "C30"}, {2, "C30"}}));
}

TEST_F(Cascades, ADeleteRunsTheDeleteCascadeThenDeletesTheRecord) {
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kDelete, 2);
    ASSERT_TRUE(read_stock(p, 3));
    ASSERT_TRUE(pi_del(p)) << p.pcf_access->status;
    EXPECT_EQ(cascades_, std::vector<uint8_t>{2});
    EXPECT_FALSE(read_stock(p, 3));
    EXPECT_EQ(p.pcf_access->status, kFmKeyNotFound);
  });
  EXPECT_TRUE(parts().empty());
}

// A protected record is refused (300550) under database control byte 2
// before any dependant is touched; another control byte lets it go.
TEST_F(Cascades, AProtectedRecordIsRefusedBeforeTheCascadeTouchesItsDependants) {
  struct Case {
    const char* what;
    bool flag;
    uint32_t value;
    uint8_t control;
    bool deleted;
  };
  const Case cases[] = {
      {"protect flag", true, 0, 2, false},
      {"protect value", false, 7, 2, false},
      {"protect flag, control byte 1", true, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cascades_.clear();
    with_stock_entry([&](ProcessControl& p) {
      const StockLayout at(p);
      set_mode(p, input_mode::kDelete, c.control);
      ASSERT_TRUE(read_stock(p, 3));
      p.pcf_access->record[at.keep] = c.flag ? '1' : '0';
      put_u32(p.pcf_access->record, at.count, c.value);
      EXPECT_EQ(pi_del(p), c.deleted);
      if (!c.deleted) {
        EXPECT_EQ(p.pcf_access->status, 300550u);
        EXPECT_EQ(p.result(), pcf_result::kFileFailed);
      }
      EXPECT_EQ(cascades_.empty(), !c.deleted) << "the cascade runs only for a delete that goes ahead";
      EXPECT_EQ(read_stock(p, 3), !c.deleted);
    });
    EXPECT_EQ(parts().size(), c.deleted ? 0u : 2u);
  }
}

// The type of the deleting process and the types of its ancestors may each
// guard the delete (a Query guards its selection lines under a selection
// edit): a refusal is a protected record's, before any dependant is
// touched; without one the cascade's deletes ask the parent's type too.
TEST_F(Cascades, TheTypesOfTheDeletingProcessAndOfItsAncestorsGuardTheDelete) {
  static std::vector<std::string> asked;  // "owner/deleting process"
  static bool refuse;
  // The run's own Input routines (put back when it ends) take the guard.
  const auto guard = [](const ProcessControl& owner, const ProcessControl& p, const uint8_t*) {
    asked.push_back(name_of(owner) + "/" + name_of(p));
    return refuse && &owner == &p && name_of(p) == "STOCK ENTRY";
  };
  for (bool refusing : {true, false}) {
    SCOPED_TRACE(refusing);
    refuse = refusing;
    asked.clear();
    cascades_.clear();
    with_stock_entry([&](ProcessControl& p) {
      process_types[kProcInput].refuses_delete = guard;
      set_mode(p, input_mode::kDelete, 2);
      ASSERT_TRUE(read_stock(p, 3));
      EXPECT_EQ(pi_del(p), !refusing);
      if (refusing) EXPECT_EQ(p.pcf_access->status, 300550u);
      EXPECT_EQ(cascades_.empty(), refusing);
      EXPECT_EQ(read_stock(p, 3), refusing);
    });
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "STOCK ENTRY/STOCK ENTRY") << "the deleting process's own type first";
    const auto parent_asked = std::count(asked.begin(), asked.end(), "STOCK ENTRY/PART ENTRY");
    EXPECT_EQ(parent_asked, refusing ? 0 : 2) << "each of the cascade's two deletes asks its parent's type";
    EXPECT_EQ(parts().size(), refusing ? 2u : 0u);
  }
}

// A child that ends on a locked record fails the parent's change: 200860.
TEST_F(Cascades, AChildEndingOnALockedRecordFailsTheCascade) {
  RuntimeServicesGuard locked_child([](RuntimeServices& s) {
    s.run_process = [](uint8_t* request) {
      put_u32(request, req::kResult, result::kAbort);
      return true;
    };
  });
  with_stock_entry([&](ProcessControl& p) {
    set_mode(p, input_mode::kCurrentChange);
    ASSERT_TRUE(read_stock(p, 3));
    set_code(p, "C31");
    EXPECT_FALSE(pi_rewrite(p));
    EXPECT_EQ(p.pcf_access->status, 200860u);
    EXPECT_EQ(p.result(), pcf_result::kFileFailed);
  });
}

}  // namespace
}  // namespace vorn::test
