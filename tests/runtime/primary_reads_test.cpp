// The PCF reads: the hold decision, a record another process holds, the
// user's record selection, and a keyed read that always gives the record
// as it is stored now.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "files/status/file_status.h"
#include "runtime/files/record_holds.h"
#include "runtime/records_fixture.h"
#include "support/fork_child.h"

namespace vorn::test {
namespace {

// Tests the hold decision and the record reads at two levels. The table test hands made-up inputs
// straight to pcf_hold_decision and needs no file. The RecordsTest cases run a process, read STOCK
// records inside its callback, and then check the access block, the process result and the event
// points that ran. Asking for the events also empties their log, so each check sees just what ran
// since the one before, and the order of reads and checks matters.
constexpr uint16_t kHolds = arb_mode::kHold | arb_mode::kShareable;

// ---- the hold decision

struct HoldCase {
  const char* what;
  // The mode is the Input process's; rows of other process types leave it 0.
  uint8_t type, subtype, mode, access;
  bool code_updates, read_next;
  uint16_t held;        // the hold bits of the mode the read goes with
  uint32_t lock_wait;   // the lock-wait word, from 77
};

TEST(PcfHoldDecision, ByProcessTypeSubtypeInputModeAccessAndTheCodeUpdatesFlag) {
  // 77 differs from 0, so a lock wait passed through untouched can be told from one the decision
  // set to 0.
  constexpr uint32_t kAsGiven = 77, kForever = kWaitForever;
  // Rows that differ in one input show what it decides: an Action reading on holds and waits
  // forever when its code rewrites, but gets no hold and a wait of 0 when it changes nothing.
  // Output drops the hold when reading on, yet keeps it by key.
  const HoldCase cases[] = {
      {"Input adding", kProcInput, 0, input_mode::kAdd, 4 | 8, false, false, 0, kAsGiven},
      {"Input changing", kProcInput, 0, input_mode::kCurrentChange, 4, false, false, kHolds, kAsGiven},
      {"Input deleting", kProcInput, 0, input_mode::kDelete, 8, false, false, kHolds, kAsGiven},
      {"Input changing, a file it may not change", kProcInput, 0, input_mode::kCurrentChange, 1, false, false, 0,
       kAsGiven},
      {"Input inquiring, read on", kProcInput, 0, input_mode::kInquire, 4 | 8, false, true, 0, kAsGiven},
      {"Input change cascade, read on", kProcInput, 1, input_mode::kCurrentChange, 4, false, true, kHolds, kForever},
      {"Input delete cascade, by key", kProcInput, 2, input_mode::kDelete, 0, false, false, kHolds, kForever},
      {"Inquiry whose code changes nothing, by key", kProcInquiry, 0, 0, 4 | 8, false, false, 0, kAsGiven},
      {"Inquiry whose code rewrites, by key", kProcInquiry, 0, 0, 0, true, false, kHolds, kAsGiven},
      {"Inquiry whose code changes nothing, read on", kProcInquiry, 0, 0, 4 | 8, false, true, kHolds, kAsGiven},
      {"Inquiry cascade whose code changes nothing, read on", kProcInquiry, 1, 0, 4 | 8, false, true, 0, 0},
      {"Action whose code changes nothing, read on", kProcAction, 0, 0, 4 | 8, false, true, 0, 0},
      {"Action whose code rewrites, read on", kProcAction, 0, 0, 0, true, true, kHolds, kForever},
      {"Update whose code rewrites, read on", kProcUpdate, 0, 0, 0, true, true, kHolds, kForever},
      {"Output whose code changes nothing, read on", kProcOutput, 0, 0, 4, false, true, 0, 0},
      {"Output whose code changes nothing, by key", kProcOutput, 0, 0, 4, false, false, kHolds, kAsGiven},
      {"Status whose code changes nothing, read on", kProcStatus, 0, 0, 4, false, true, kHolds, kAsGiven},
      {"Status, a file it may not change, read on", kProcStatus, 0, 0, 1, false, true, 0, kAsGiven},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    HoldInputs in;
    in.process_type = c.type;
    in.subtype = c.subtype;
    in.current_mode = c.mode;
    in.access = c.access;
    in.code_updates = c.code_updates;
    // The mode goes in without hold bits, so any found in the result were added by the decision.
    const HoldDecision d = pcf_hold_decision(in, arb_mode::kKeyEqual, kAsGiven, c.read_next);
    EXPECT_EQ(d.mode & kHolds, c.held);
    EXPECT_EQ(d.mode & arb_mode::kKeyEqual, arb_mode::kKeyEqual) << "the other bits stay";
    EXPECT_EQ(d.lock_wait, c.lock_wait);
  }
  // A decision not to hold takes back the hold the caller asked for.
  HoldInputs inquiry;
  inquiry.process_type = kProcInquiry;
  // The mode passed in is the hold bits alone, so 0 means both were cleared.
  EXPECT_EQ(pcf_hold_decision(inquiry, kHolds, 0, false).mode, 0);
  HoldInputs action;
  action.process_type = kProcAction;
  EXPECT_EQ(pcf_hold_decision(action, kHolds, kAsGiven, true).mode, 0);
}

// ---- reads of the real file

TEST_F(RecordsTest, AnInputProcessChangingAndAnInquiryThatChangesNothingReadTheRecordTheKeyNames) {
  with_stock_entry([&](ProcessControl& p) {
    // A failed ASSERT leaves just this lambda, which is enough to keep the lines below from using
    // a null block.
    ASSERT_NE(p.pcf_access, nullptr);
    // The mode must be set before the read, because the hold decision depends on it.
    set_mode(p, input_mode::kCurrentChange);
    ASSERT_TRUE(read_stock(p, 2));
    EXPECT_EQ(stock_text(p.pcf_access->record), "SECOND");
    EXPECT_EQ(stock_text(p.before_image()), "SECOND") << "the before image is the record read";
    EXPECT_EQ(p.pcf_access->mode & kHolds, kHolds);
    EXPECT_EQ(pcf_holder(p), p.pcf_access) << "the record is held through the PCF's access block";
    EXPECT_EQ(p.position, std::vector<uint8_t>(p.pcf_access->position,
                                               p.pcf_access->position + p.pcf_access->position_length));
    // This also empties the log; otherwise the check after the failed read would still find these
    // two events.
    EXPECT_EQ(events_of("STOCK ENTRY"), (std::vector<std::string>{"3", "11"}));

    EXPECT_FALSE(read_stock(p, 9));
    EXPECT_EQ(p.pcf_access->status, kFmKeyNotFound);
    EXPECT_EQ(p.result(), pcf_result::kFileFailed);
    EXPECT_EQ(events_of("STOCK ENTRY"), std::vector<std::string>{}) << "nothing read, no event point";
  });
  with_process("STOCK INQUIRY", kProcInquiry, [&](ProcessControl& p) {
    ASSERT_TRUE(read_stock(p, 3));
    EXPECT_EQ(stock_text(p.pcf_access->record), "THIRD");
    EXPECT_EQ(p.pcf_access->mode & kHolds, 0) << "an Inquiry whose code changes nothing holds nothing";
    EXPECT_EQ(p.before_image(), nullptr);
    EXPECT_EQ(events_of("STOCK INQUIRY"), (std::vector<std::string>{"3", "11"}));
  });
}

TEST_F(RecordsTest, FailingEventPointsOfAReadGiveTheirResults) {
  for (uint16_t failing : {uint16_t{3}, uint16_t{11}}) {
    SCOPED_TRACE(failing);
    // Counting an error is what makes the event point fail.
    script().on("STOCK ENTRY", failing, [](ep_ctx& ctx, ProcessControl&) { ctx.errors = 1; });
    with_stock_entry([&](ProcessControl& p) {
      EXPECT_FALSE(read_stock(p, 1));
      EXPECT_EQ(p.result(), failing == 3 ? pcf_result::kPostReadFailed : pcf_result::kExtendedFailed);
      EXPECT_EQ(stock_text(p.pcf_access->record), "FIRST") << "the record was read all the same";
    });
    // The script outlasts the process. Event point 3 runs before 11, so if it still failed, the
    // second pass would end with kPostReadFailed and never test 11.
    script().on("STOCK ENTRY", failing, [](ep_ctx&, ProcessControl&) {});
  }
}

// The user's profile lets records of selection number 1 be seen, not 2.
TEST_F(RecordsTest, ARecordWhoseSelectionNumberTheUserMayNotSeeIsPassedOver) {
  // Selection number n is bit n, lowest bit first: 0x02 sets bit 1 and leaves bit 2 clear. The
  // array is static because the process is given a bare pointer to it.
  static const std::array<uint8_t, 2> kOnlyOne{0x02, 0x00};
  with_process("STOCK INQUIRY", kProcInquiry, [&](ProcessControl& p) {
    p.security_map = kOnlyOne.data();
    p.security_map_size = kOnlyOne.size();
    // Asked for by its exact key: not found.
    EXPECT_FALSE(read_stock(p, 2));
    // A record the user may not see gives the same status and result as a key that is not in the
    // file.
    EXPECT_EQ(p.pcf_access->status, kFmKeyNotFound);
    EXPECT_EQ(p.result(), pcf_result::kFileFailed);
    EXPECT_EQ(events_of("STOCK INQUIRY"), std::vector<std::string>{});
    // Asked for at or after its key: the next record the user may see.
    ASSERT_TRUE(read_stock(p, 2, 0));
    EXPECT_EQ(number_of(p.pcf_access->record), 3u);
    // One pair of events, for record 3: the record passed over runs no event point.
    EXPECT_EQ(events_of("STOCK INQUIRY"), (std::vector<std::string>{"3", "11"}));
    // Reading on from the first record: 1 and 3.
    std::vector<uint32_t> seen;
    // The keyed read puts the process back on record 1; the read before left it on 3.
    ASSERT_TRUE(read_stock(p, 1));
    seen.push_back(number_of(p.pcf_access->record));
    while (pi_readnext(p, 0)) seen.push_back(number_of(p.pcf_access->record));
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 3}));
    // Running off the end gives kFmNotFound, where the keyed miss above gave kFmKeyNotFound.
    EXPECT_EQ(p.pcf_access->status, kFmNotFound) << "the end of the file";
  });
}

}  // namespace
}  // namespace vorn::test
