// Field lookups of a compiled image: a two-part key read once after its
// last part and not again while it is unchanged (reads counted at the
// driver), a numeric key compared only when its item asks for it, a
// missing record with its message, error marks and cursor, the entry
// groups of add mode, and a related file that is not open.
#include "runtime/frames/field_lookups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/message_record.h"
#include "files/driver_interface/driver_vector.h"
#include "files/front/record_access.h"
#include "compiler/loader/em_relocate.h"
#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/image_writing.h"
#include "runtime/frames/item_images.h"
#include "runtime/screen_fixture.h"
#include "runtime/frames/screen_show.h"
#include "runtime/process/system_areas.h"
#include "terminal/window_manager/items.h"

namespace vorn::test {
namespace {

// Counts the reads the driver serves for one access block's stream while it
// lives.
class ReadCounter {
 public:
  explicit ReadCounter(arb* access) : stream_(access->owner->current), saved_(stream_->vector) {
    counting_ = *saved_;
    original() = saved_->fms_read;
    counting_.fms_read = [](arb* a, STRM* s) {
      ++reads();
      return original()(a, s);
    };
    reads() = 0;
    stream_->vector = &counting_;
  }
  ~ReadCounter() { stream_->vector = saved_; }
  ReadCounter(const ReadCounter&) = delete;
  ReadCounter& operator=(const ReadCounter&) = delete;
  static int& reads() {
    static int n = 0;
    return n;
  }

 private:
  static StreamOperation& original() {
    static StreamOperation op = nullptr;
    return op;
  }
  STRM* stream_;
  const fms_vector* saved_;
  fms_vector counting_;
};

class FieldLookups : public ScreenTest {
 protected:
  // Region and customer number look a customer up (exact key, not-found
  // action 1, entry group 1); the name shows the customer's name.
  void order_screen() {
    design(kMenuFrame, {"Region             Customer", "Name"},
           {item(kMenuFrame, 1, 10, "ORDER REGION")
                .set("priority", 1).set("lookup_kind", 1).text("lookup_appl", "RTA").text("lookup_file", "CUSTOMER")
                .text("lookup_field", "CUST KEY").text("lookup_flags", 1, "1").text("lookup_flags", 3, "1"),
            item(kMenuFrame, 1, 30, "ORDER CUSTOMER")
                .set("priority", 1).set("lookup_kind", 2).text("lookup_appl", "RTA").text("lookup_file", "CUSTOMER"),
            item(kMenuFrame, 2, 10, "CUST NAME").set("priority", 1).set("item_kind", 2).byte("input", ' ')});
  }
  // A branch's number looks the branch up (a numeric key); its name shows
  // beside it. compare: the key item's lookup flag that keeps the number
  // compared with the one before.
  void branch_screen(bool compare) {
    LayoutRecord key = item(kMenuFrame, 1, 10, "ORDER BRANCH")
                           .set("priority", 1).set("lookup_kind", 1).text("lookup_appl", "RTA")
                           .text("lookup_file", "BRANCH").text("lookup_field", "BRANCH KEY")
                           .text("lookup_flags", 1, "1").text("lookup_flags", 3, "1");
    if (compare) key.text("lookup_flags", 0, "1");
    design(kMenuFrame, {"Branch", "Name"},
           {key, item(kMenuFrame, 2, 10, "BRANCH NAME").set("priority", 1).set("item_kind", 2).byte("input", ' ')});
  }
  // The numbers typed again and again: how often the branch was read.
  int reads_of_the_same_branch(bool compare) {
    branch_screen(compare);
    int reads = -1;
    run_screen(kMenuFrame, [&](ProcessControl& p) {
      show_image(p);
      make_customers(p);
      std::string record(4, '\0');
      put_u32(reinterpret_cast<uint8_t*>(record.data()), 0, 7);
      record += "HARBOUR ROAD";
      record.resize(24, ' ');
      ASSERT_TRUE(write_from(writer_, reinterpret_cast<const uint8_t*>(record.data()), uint16_t(record.size())));
      set_modes(p, input_mode::kCurrentChange, 1);
      ReadCounter counter(customers(p));
      put_u32(item_value(p, citm(p, 1)), 0, 7);
      bool ok = false;
      for (int pass = 0; pass < 3; ++pass) {
        fp_redo_lookups(p, false, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(shown_text(p, 2), "HARBOUR ROAD        ");
        keep(p, 1);
      }
      reads = ReadCounter::reads();
    });
    EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
    return reads;
  }
  static const uint8_t* citm(ProcessControl& p, uint32_t item) { return p.tables.items[item].record.data(); }
  // The user's key: the region and the customer number typed.
  static void type_key(ProcessControl& p, const char* region, const char* number) {
    std::memcpy(item_value(p, citm(p, 1)), region, 3);
    std::memcpy(item_value(p, citm(p, 2)), number, 3);
  }
  // What the item saw last: its previous-value copy takes its value, as the
  // item states do after a show.
  static void keep(ProcessControl& p, uint32_t item) {
    std::memcpy(item_previous(p, citm(p, item)), item_value(p, citm(p, item)), item_length(citm(p, item)));
  }
  static void set_modes(ProcessControl& p, uint8_t mode, uint8_t entry) {
    uint8_t* area = system_area(p, sysarea::kProcess, sysarea::kCurrentMode + 1);
    area[sysarea::kCurrentMode] = mode;
    area[sysarea::kEntryPosition] = entry;
  }
  static FileControl customer_slot(ProcessControl& p) {
    return FileControl(p.area(get_u32(p.tables.lookups[1].record.data(), kCdlu.field("control_ref").offset)));
  }
  // The access block the lookup reads CUSTOMER through.
  static arb* customers(ProcessControl& p) { return customer_slot(p).main(); }
  // CUSTOMER made, as a process that owns it would, before the lookups
  // open it; the access block to write its records with.
  arb* make_customers(ProcessControl& p) {
    CfiRecord cfi{};
    const uint16_t file_no = customer_slot(p).file_number();
    EXPECT_TRUE(pi_get_cfi(&p, file_no, cfi));
    fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(cfi.data(), kFdbImageSize));
    fd.keys = pl_file_keys(&p, file_no);
    std::memset(fd.db, ' ', 3);
    fd.arb = nullptr;
    EXPECT_TRUE(fm_create(fd, ctl.cur_level, 10, fm_option::kKeepOpen, 15, 15)) << fd.status;
    writer_ = fd.arb;
    return writer_;
  }
  void add_customer(const std::string& key, const std::string& name) {
    std::string record = key + name;
    record.resize(26, ' ');
    ASSERT_TRUE(write_from(writer_, reinterpret_cast<const uint8_t*>(record.data()), uint16_t(record.size())))
        << writer_->status;
  }
  arb* writer_ = nullptr;
  static std::vector<std::string> messages(ProcessControl& p) {
    std::vector<std::string> out;
    arb* cur = p.tables.message_lists[msgfile::kCur];
    if (!start_at(cur, 1, nullptr, 0)) return out;
    std::vector<uint8_t> record(0xFFFF);
    uint16_t length = 0;
    while (read_next_into(cur, record.data(), uint16_t(record.size()), &length))
      out.emplace_back(decode_message_record({record.data(), length})->text);
    return out;
  }
  // The text an item shows in its window.
  static std::string shown_text(ProcessControl& p, uint32_t item) {
    wnd* w = *fp_rec_ptr(p, false);
    const titm* t = wm_item_at(w, w->current_region, int32_t(get_u32(citm(p, item), kCitm.field("row").offset)),
                               int32_t(get_u32(citm(p, item), kCitm.field("column").offset)));
    return t && t->conversion.display ? std::string(t->conversion.display, size_t(t->conversion.columns)) : "";
  }
  static bool error_marked(ProcessControl& p, uint32_t item) {
    wnd* w = *fp_rec_ptr(p, false);
    CharRun run;
    const titm* t = wm_find_item(w, w->current_region, int32_t(get_u32(citm(p, item), kCitm.field("row").offset)),
                                 int32_t(get_u32(citm(p, item), kCitm.field("column").offset)), &run);
    return t && (run.attribute & 0x200);
  }
};

// The key is read once, after its second part is copied; the same key again
// reads nothing; the name the record gave shows on the screen.
TEST_F(FieldLookups, TwoPartKeyIsReadOnceAfterItsLastPartAndNotAgainWhileUnchanged) {
  order_screen();
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    ASSERT_EQ(p.tables.lookups.size(), 2u);
    EXPECT_EQ(fp_first_lkup_itm(p), 1u);
    make_customers(p);
    add_customer("NTH007", "NORTHERN MILLS");
    set_modes(p, input_mode::kCurrentChange, 1);
    ReadCounter counter(customers(p));
    type_key(p, "NTH", "007");
    bool ok = false;
    EXPECT_TRUE(fp_redo_lookups(p, false, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadCounter::reads(), 1);
    EXPECT_EQ(p.tables.lookups[1].state, lookup_state::kFound);
    EXPECT_EQ(shown_text(p, 3), "NORTHERN MILLS      ");
    keep(p, 1);
    keep(p, 2);
    // The name is shown again as it was: nothing on the screen changed.
    EXPECT_FALSE(fp_redo_lookups(p, false, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadCounter::reads(), 1);
    EXPECT_EQ(p.tables.lookups[1].state, lookup_state::kUnchanged);
  });
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// A numeric key is compared with the number before only when its item
// keeps the comparison: then the same branch is read once in three passes;
// without it, on every pass.
TEST_F(FieldLookups, TheSameNumericKeyIsReadOnceWhenItsItemKeepsTheComparison) {
  EXPECT_EQ(reads_of_the_same_branch(true), 1);
}
TEST_F(FieldLookups, TheSameNumericKeyIsReadAgainWithoutTheComparison) {
  EXPECT_EQ(reads_of_the_same_branch(false), 3);
}

// The pass after entry reports a change only when the text of an item
// showing a related field changed: the same customer again, or another
// with the same name, is no change; one with another name is. A key with
// no record leaves the name as it was: no change either (the not-found
// message brings the screen back).
TEST_F(FieldLookups, OnlyAChangedNameCountsAsAChangeOfTheScreen) {
  order_screen();
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    make_customers(p);
    add_customer("NTH007", "NORTHERN MILLS");
    add_customer("STH007", "NORTHERN MILLS");
    add_customer("WST007", "WESTERN WOOL");
    set_modes(p, input_mode::kCurrentChange, 1);
    const struct {
      const char* region;
      bool changed;
      const char* name;
    } cases[] = {{"NTH", true, "NORTHERN MILLS      "},
                 {"NTH", false, "NORTHERN MILLS      "},
                 {"STH", false, "NORTHERN MILLS      "},
                 {"WST", true, "WESTERN WOOL        "},
                 {"EST", false, "WESTERN WOOL        "}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.region);
      type_key(p, c.region, "007");
      bool ok = true;
      EXPECT_EQ(fp_redo_lookups(p, false, &ok), c.changed);
      EXPECT_EQ(shown_text(p, 3), c.name);
      keep(p, 1);
      keep(p, 2);
    }
  });
}

// The display pass of a record read in change mode looks the key up before
// the items are shown: a found record clears the key items' error mark and
// leaves them to be shown, so the key shows its value beside the name.
TEST_F(FieldLookups, AFoundKeyIsStillShownByTheDisplayPass) {
  order_screen();
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    make_customers(p);
    add_customer("NTH007", "NORTHERN MILLS");
    set_modes(p, input_mode::kCurrentChange, 1);
    type_key(p, "NTH", "007");
    p.tables.items[1].refresh_pending = 1;
    p.tables.items[2].refresh_pending = 1;
    bool ok = false;
    fp_redo_lookups(p, true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.tables.lookups[1].state, lookup_state::kFound);
    dspl_itm(p, p.frame.image);
    EXPECT_EQ(shown_text(p, 1), "NTH");
    EXPECT_EQ(shown_text(p, 2), "007");
    EXPECT_EQ(shown_text(p, 3), "NORTHERN MILLS      ");
  });
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// A key with no record and not-found action 1: message 300630, the error
// mark on both key items, the cursor requested on the first; the name is
// not refreshed from a record.
TEST_F(FieldLookups, MissingRecordMarksTheKeyAndPutsTheCursorOnIt) {
  order_screen();
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    make_customers(p);
    set_modes(p, input_mode::kCurrentChange, 1);
    type_key(p, "SOU", "001");
    bool ok = true;
    fp_redo_lookups(p, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.tables.lookups[1].state, lookup_state::kNotFound);
    EXPECT_EQ(messages(p), (std::vector<std::string>{"ERROR - The record was not found."}));
    EXPECT_TRUE(error_marked(p, 1));
    EXPECT_TRUE(error_marked(p, 2));
    EXPECT_FALSE(error_marked(p, 3));
    EXPECT_EQ(p.frame.cursor_request, cursor_request::kItem);
    EXPECT_EQ(p.frame.item_cursor.row, 1);
    EXPECT_EQ(p.frame.item_cursor.col, 10);
    // The record added, the same key found: the marks go.
    add_customer("SOU001", "SOUTHERN SEEDS");
    fp_redo_lookups(p, false, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(error_marked(p, 1));
    EXPECT_FALSE(error_marked(p, 2));
  });
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

// In add mode the display pass looks up only the groups already passed;
// the pass after entry takes the current group too.
TEST_F(FieldLookups, AddModeLooksUpOnlyGroupsAlreadyPassed) {
  order_screen();
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    make_customers(p);
    add_customer("NTH007", "NORTHERN MILLS");
    ReadCounter counter(customers(p));
    type_key(p, "NTH", "007");
    bool ok = false;
    struct Case {
      uint8_t entry;
      bool display;
      int reads;
    } cases[] = {{1, true, 0}, {2, true, 1}, {1, false, 2}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.entry) + (c.display ? " display" : " after entry"));
      set_modes(p, input_mode::kAdd, c.entry);
      fp_redo_lookups(p, c.display, &ok);
      EXPECT_EQ(ReadCounter::reads(), c.reads);
    }
  });
}

// A related file that cannot be read (CUSTOMER never made: its deferred
// open fails) reads no record: the user sees the file's status in place of
// the not-found message, and the key is marked as for a missing record.
TEST_F(FieldLookups, LookupOfAFileThatCannotBeReadReportsItsStatus) {
  order_screen();
  run_screen(kMenuFrame, [&](ProcessControl& p) {
    show_image(p);
    set_modes(p, input_mode::kCurrentChange, 1);
    type_key(p, "NTH", "007");
    bool ok = true;
    fp_redo_lookups(p, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.tables.lookups[1].state, lookup_state::kNotFound);
    EXPECT_EQ(messages(p), (std::vector<std::string>{"ERROR - The file does not exist."}));
    EXPECT_TRUE(error_marked(p, 1));
  });
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

}  // namespace
}  // namespace vorn::test
