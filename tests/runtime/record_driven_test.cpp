// The record-driven processes and their action log: the run's frames over
// the primary file, the level frames of a query with breaks (group events
// fed by hand), the log's records and family records, and how the log is
// presented when its owner ends. The processes are those of
// tests/fixtures/recorddriven over LEDGER of tests/fixtures/file-opening
// ({5, code 9, FIRST} and {6, code 2, SECOND} once LEDGER MAKER ran).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/message_record.h"
#include "files/front/record_access.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/process/level_breaks.h"
#include "runtime/files/primary_records.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/recorddriven/action_log.h"
#include "runtime/types/recorddriven/action_log_records.h"
#include "runtime/types/recorddriven/record_driven_run.h"
#include "runtime/report/output/record_driven_types.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/system_areas.h"
#include "core/break_request.h"
#include "session/messages.h"

namespace vorn::test {
namespace {

constexpr uint32_t kSomeMessage = 1300;  // "Working, please wait ..."

std::vector<AlogEntry> log_records() {
  std::vector<AlogEntry> out;
  arb* file = action_log_files().stdalog;
  StdAlogImage rec{};
  uint16_t length = 0;
  if (!start_at(file, 0, nullptr, 0)) return out;
  while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length))
    if (auto e = decode_alog_entry(rec)) out.push_back(*e);
  return out;
}

std::vector<AlogFamily> families() {
  std::vector<AlogFamily> out;
  arb* file = action_log_files().alogfam;
  AlogFamImage rec{};
  uint16_t length = 0;
  if (!start_at(file, 0, nullptr, 0)) return out;
  while (read_next_into(file, rec.data(), static_cast<uint16_t>(rec.size()), &length))
    if (auto f = decode_alog_family(rec)) out.push_back(*f);
  return out;
}

// The compiled frame number of the frame running now.
uint32_t frame_no(const ProcessControl& p) {
  return get_u32(p.tables.frames[p.frame.frame].record.data(), kCfrm.field("frame_no").offset);
}

uint32_t alog_id() {
  uint8_t rec[kAlogIdSize] = {};
  uint16_t length = 0;
  arb* file = action_log_files().alogid;
  if (!start_at(file, 0, nullptr, 0) || !read_next_into(file, rec, sizeof rec, &length)) return 0xFFFFFFFF;
  return get_u32(rec, 0);
}

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

void queue(ProcessControl& p, uint32_t number = kSomeMessage) {
  ASSERT_NE(p.message_file, nullptr);
  ASSERT_TRUE(la_add_msg(p.message_file, number, la_next_key(p.message_file)));
}

class RecordDriven : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override {
    return {"runtime-first", "runtime", "file-opening", "recorddriven"};
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    saved_types_ = process_types;
    install_record_driven_processes();
    install_record_driven_types();
    ap_open_alog();
  }
  void TearDown() override {
    process_types = saved_types_;
    RuntimeTest::TearDown();
  }
  uint32_t run_process(const std::string& name, uint8_t type) {
    auto r = request(name, type);
    run_at_session_level(r.data());
    return result_of(r.data());
  }
  // What "CONSTRAIN ALOG ID" found when it ran: the log id in ALOGID and
  // the log's records and family records.
  struct Presented {
    int runs = 0;
    uint32_t id = 0;
    std::vector<AlogEntry> records;
    std::vector<AlogFamily> families;
  };
  void watch_presenter(EventPointScript& script, Presented& seen) {
    script.on("CONSTRAIN ALOG ID", 1, [&](ep_ctx&, ProcessControl&) {
      ++seen.runs;
      seen.id = alog_id();
      seen.records = log_records();
      seen.families = families();
    });
  }

  decltype(process_types) saved_types_{};
};

// A Job without a primary file runs its record frame once; the message its
// frame queued is logged with the record phase and no record
// identification, presented by "CONSTRAIN ALOG ID" with its log id in
// ALOGID, and the log and its family record go afterwards.
TEST_F(RecordDriven, AJobWithoutPrimaryFileRunsItsRecordFrameOnce) {
  EventPointScript script;
  int frames = 0;
  script.on("NIGHTLY JOB", 21, [&](ep_ctx&, ProcessControl& p) {
    ++frames;
    queue(p);
  });
  Presented seen;
  watch_presenter(script, seen);
  EXPECT_EQ(run_process("NIGHTLY JOB", kProcJob), 2u);
  EXPECT_EQ(frames, 1);
  ASSERT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.id, 1u);
  ASSERT_EQ(seen.records.size(), 1u);
  const AlogEntry& e = seen.records[0];
  EXPECT_EQ(e.log_id, 1u);
  EXPECT_EQ(e.record_id, 1u);
  EXPECT_EQ(e.proc_name, "NIGHTLY JOB");
  EXPECT_EQ(e.phase, "Record");
  EXPECT_EQ(e.file_name, "");
  EXPECT_EQ(e.record_text, "");
  EXPECT_EQ(e.message, "Working, please wait ...");
  EXPECT_TRUE(e.first);
  ASSERT_EQ(seen.families.size(), 1u);
  EXPECT_EQ(seen.families[0], (AlogFamily{"RTA", kProcJob, "NIGHTLY JOB", 1, kProcJob, "NIGHTLY JOB"}));
  EXPECT_TRUE(log_records().empty()) << "the log goes once presented";
  for (const AlogFamily& f : families()) EXPECT_NE(f.proc_name, "NIGHTLY JOB") << "its family goes with its log";
}

// An Action over LEDGER: the start frame of the run, the record frame on
// each record, the end frame after the last; the messages of each phase
// are logged with the record's key, two messages of one record as one
// batch (only the first marked).
TEST_F(RecordDriven, AnActionLogsEachRecordsMessagesUnderItsKey) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  EventPointScript script;
  std::vector<std::string> order;
  script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
    const uint32_t frame = frame_no(p);
    order.push_back("frame " + std::to_string(frame));
    queue(p);
    if (frame == 1) queue(p, 1260);
  });
  Presented seen;
  watch_presenter(script, seen);
  EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
  EXPECT_EQ(order, (std::vector<std::string>{"frame 2", "frame 1", "frame 1", "frame 3"}));
  ASSERT_EQ(seen.runs, 1);
  ASSERT_EQ(seen.records.size(), 6u);
  const std::vector<std::string> phases{"Start", "Record", "Record", "Record", "Record", "End"};
  const std::vector<bool> firsts{true, true, false, true, false, true};
  for (size_t i = 0; i < seen.records.size(); ++i) {
    SCOPED_TRACE(i);
    const AlogEntry& e = seen.records[i];
    EXPECT_EQ(e.record_id, i + 1);
    EXPECT_EQ(e.phase, phases[i]);
    EXPECT_EQ(e.first, firsts[i]);
    EXPECT_EQ(e.file_name, "LEDGER");
  }
  EXPECT_EQ(seen.records[1].message, "Working, please wait ...");
  EXPECT_EQ(seen.records[2].message, "Start");
  // Each record names its own key, shown by the key's conversion.
  EXPECT_EQ(seen.records[1].record_text, "5");
  EXPECT_EQ(seen.records[2].record_text, "5") << "one batch, one identification";
  EXPECT_EQ(seen.records[3].record_text, "6");
  EXPECT_EQ(seen.records[5].record_text, "6") << "the end names the last record read";
}

// Without messages the log stays empty: "CONSTRAIN ALOG ID" does not run,
// and the family record stays, so a second run of the process writes to
// the same log id; a new log id is only taken by another family.
TEST_F(RecordDriven, AnEmptyLogKeepsItsFamilyAndLogId) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  EventPointScript script;
  Presented seen;
  watch_presenter(script, seen);
  EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
  EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
  EXPECT_EQ(seen.runs, 0);
  EXPECT_EQ(families(), (std::vector<AlogFamily>{{"RTA", kProcAction, "LEDGER ACTION", 1, kProcAction, "LEDGER ACTION"}}));
  EXPECT_EQ(alog_id(), 0u);
}

// Record ids count on through one log whoever writes into it: two nested
// runs (SUBPROCESS Actions of a Job) append after each other and after the
// Job's own messages; a record put into the log behind the count (here by
// hand, with the id the next batch would take) is passed over, nothing of
// that batch is lost; a new session starts its logs at id 1 again.
TEST_F(RecordDriven, RecordIdsCountOnThroughTheLogAcrossRunsAndSessions) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  EventPointScript script;
  script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) { queue(p); });
  int children = 0;
  script.on("NIGHTLY JOB", 21, [&](ep_ctx&, ProcessControl& p) {
    queue(p);
    for (int i = 0; i < 2; ++i) {
      auto child = request("LEDGER ACTION", kProcAction, kInvocSubprocess);
      put_u32(child.data(), req::kParent, p.handle);
      put_caller_surfaces(child.data(), p);
      pi_exec(child.data());
      ++children;
      if (i == 1) continue;
      // The next batch would take id 5: the Job's message has not been
      // logged yet, the first child wrote start, two records and end.
      AlogEntry foreign;
      foreign.log_id = 1;
      foreign.record_id = 5;
      foreign.proc_name = "ELSEWHERE";
      foreign.message = "written behind the count";
      foreign.first = true;
      const StdAlogImage rec = encode_alog_entry(foreign);
      ASSERT_TRUE(write_from(action_log_files().stdalog, rec.data(), static_cast<uint16_t>(rec.size())));
    }
  });
  Presented seen;
  watch_presenter(script, seen);
  EXPECT_EQ(run_process("NIGHTLY JOB", kProcJob), 2u);
  EXPECT_EQ(children, 2);
  ASSERT_EQ(seen.runs, 1);
  std::vector<std::string> trail;
  for (const AlogEntry& e : seen.records)
    trail.push_back(std::to_string(e.log_id) + "/" + std::to_string(e.record_id) + " " + e.proc_name + " " + e.phase);
  EXPECT_EQ(trail, (std::vector<std::string>{
                       "1/1 LEDGER ACTION Start", "1/2 LEDGER ACTION Record", "1/3 LEDGER ACTION Record",
                       "1/4 LEDGER ACTION End", "1/5 ELSEWHERE ", "1/6 LEDGER ACTION Start",
                       "1/7 LEDGER ACTION Record", "1/8 LEDGER ACTION Record", "1/9 LEDGER ACTION End",
                       "1/10 NIGHTLY JOB Record"}));

  // A new session: new log files, log ids and record ids from 1.
  ap_open_alog();
  EventPointScript again;
  again.on("NIGHTLY JOB", 21, [&](ep_ctx&, ProcessControl& p) { queue(p); });
  Presented next;
  watch_presenter(again, next);
  EXPECT_EQ(run_process("NIGHTLY JOB", kProcJob), 2u);
  ASSERT_EQ(next.records.size(), 1u);
  EXPECT_EQ(next.records[0].log_id, 1u);
  EXPECT_EQ(next.records[0].record_id, 1u);
}

// A failed read of the primary file other than its end is not taken for
// the end: its status goes into the log as a message, with or without
// break levels, and the run ends normally.
TEST_F(RecordDriven, AFailedReadIsLoggedNotTakenForTheEnd) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  for (bool with_breaks : {false, true}) {
    SCOPED_TRACE(with_breaks);
    EventPointScript script;
    script.on("LEDGER ACTION", 1, [&](ep_ctx&, ProcessControl& p) {
      if (with_breaks) p.breaks.assign(1, std::array<uint8_t, kLevelBreakSize>{});
    });
    process_types[kProcAction].read_next = [](ProcessControl& p) {
      p.pcf_access->status = 200530;  // locked by another process
      return false;
    };
    Presented seen;
    watch_presenter(script, seen);
    EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
    ASSERT_EQ(seen.runs, 1);
    ASSERT_FALSE(seen.records.empty());
    std::string expected(255, ' ');
    txt_desc dest{255, expected.data()};
    la_xlate(200530, &dest);
    EXPECT_EQ(padded(seen.records.back().message, 255), expected);
    EXPECT_EQ(seen.records.back().phase, "End");
  }
}

// Level frames over a query with breaks, its group events fed by hand: the
// start frame of a level runs when its break entry asks for a subheading,
// the end frame when it asks for a subtotal; each group end rolls that
// level's totals, and the summary level follows the events.
TEST_F(RecordDriven, LevelFramesFollowTheGroupEventsOfAQuery) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  struct Fed {
    uint32_t status;
    uint16_t level;
  };
  static std::vector<Fed> events;
  static size_t next = 0;
  static std::vector<std::string> trail;
  events = {{200620, 0}, {200620, 1}, {200350, 1}, {200370, 1}, {200620, 1},
            {200350, 1}, {200370, 1}, {200370, 0}, {200360, 0}};
  next = 0;
  trail.clear();
  process_types[kProcAction].read_next = [](ProcessControl& p) {
    const Fed e = next < events.size() ? events[next++] : Fed{200360, 0};
    if (e.status == 200350 && !pi_readnext(p, 0)) return false;
    set_query_event(*p.pcf_access, e.status, e.level);
    return e.status != 200360;
  };
  process_types[kProcAction].set_summary_level = [](ProcessControl&, uint16_t level) {
    trail.push_back("level " + std::to_string(level));
  };
  process_types[kProcAction].roll_totals = [](ProcessControl&, uint16_t level) {
    trail.push_back("roll " + std::to_string(level));
  };
  EventPointScript script;
  script.on("LEDGER ACTION", 1, [&](ep_ctx&, ProcessControl& p) {
    std::array<uint8_t, kLevelBreakSize> whole{}, code{};
    std::memset(whole.data(), ' ', 25);
    whole[level_break::kSubheading] = 1;
    whole[level_break::kSubtotal] = 1;
    std::memset(code.data(), ' ', 25);
    std::memcpy(code.data(), "RTALEDGER CODE", 14);
    put_u16(code.data(), level_break::kOccurrence, 1);
    code[level_break::kSubheading] = 1;  // a start frame, no end frame
    p.breaks = {whole, code};
  });
  script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
    trail.push_back("frame " + std::to_string(frame_no(p)));
  });
  EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
  EXPECT_EQ(trail, (std::vector<std::string>{"level 0", "frame 2", "level 1", "frame 4", "frame 1", "level 1",
                                             "roll 1", "level 1", "level 1", "frame 4", "frame 1", "level 1",
                                             "roll 1", "level 1", "level 0", "frame 3", "roll 0", "level 1"}));
}

// A break request typed while a run goes on stops it before its next
// record when the process lets itself be interrupted (process flag "1")
// and its request asks to stop; otherwise the run reads on.
TEST_F(RecordDriven, ABreakRequestStopsTheRunBetweenTwoRecords) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  for (bool interruptible : {true, false}) {
    SCOPED_TRACE(interruptible);
    EventPointScript script;
    int records = 0;
    script.on("LEDGER ACTION", 1, [&](ep_ctx&, ProcessControl& p) {
      uint8_t* flags = system_area(p, sysarea::kProcessFlag, 1);
      ASSERT_NE(flags, nullptr);
      flags[0] = interruptible ? '1' : '0';
    });
    script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
      if (frame_no(p) != 1) return;
      ++records;
      ss_request_break();
    });
    auto r = request("LEDGER ACTION", kProcAction);
    r[kInvocReq.field("stop_disposition").offset] = 1;
    run_at_session_level(r.data());
    EXPECT_EQ(result_of(r.data()), interruptible ? 4u : 2u);
    EXPECT_EQ(records, interruptible ? 1 : 2);
    ss_take_break();
  }
}

// A child that moved the run's primary file (here: two reads ahead, to
// its end) leaves it where the run was once the position is put back: the
// run goes on with the next record.
TEST_F(RecordDriven, TheRunGoesOnFromItsPositionAfterAChild) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  EventPointScript script;
  std::vector<uint32_t> seen;
  script.on("LEDGER ACTION", 21, [&](ep_ctx&, ProcessControl& p) {
    if (frame_no(p) != 1) return;
    seen.push_back(get_u32(p.pcf_access->record, 0));
    if (seen.size() > 1) return;
    std::array<uint8_t, 28> r{};
    uint16_t length = 0;
    while (read_next_into(p.pcf_access, r.data(), r.size(), &length)) {
    }
    ap_restore_pos(p);
  });
  EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{5, 6}));
}

// The progress window: shown with the start text, none for a start text
// that begins with two double quotes.
TEST_F(RecordDriven, TwoDoubleQuotesRunWithoutAProgressWindow) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  ASSERT_NE(start_headless_screen(), nullptr);
  EventPointScript script;
  std::vector<std::pair<std::string, bool>> shown;
  for (const char* name : {"LEDGER ACTION", "QUIET ACTION"})
    script.on(name, 21, [&shown, name](ep_ctx&, ProcessControl& p) {
      if (frame_no(p) == 1) shown.emplace_back(name, ap_has_progress_window(p));
    });
  EXPECT_EQ(run_process("LEDGER ACTION", kProcAction), 2u);
  EXPECT_EQ(run_process("QUIET ACTION", kProcAction), 2u);
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{
                       {"LEDGER ACTION", true}, {"LEDGER ACTION", true}, {"QUIET ACTION", false}, {"QUIET ACTION", false}}));
}

// With the action-log flag nothing is collected: the messages stay in the
// process's list and "ACTION LOG" runs as its SUBPROCESS with the tag of
// its type.
TEST_F(RecordDriven, TheActionLogFlagHandsTheMessagesToActionLog) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  TypeRoutinesGuard input(kProcInput, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
  EventPointScript script;
  Presented seen;
  watch_presenter(script, seen);
  std::string tag;
  uint8_t invoc = 0xFF;
  script.on("LOGGED UPDATE", 21, [&](ep_ctx&, ProcessControl& p) { queue(p); });
  script.on("ACTION LOG", 1, [&](ep_ctx&, ProcessControl& p) {
    tag.assign(reinterpret_cast<const char*>(p.request) + kInvocReq.field("argument").offset, 4);
    invoc = p.invoc_type();
  });
  EXPECT_EQ(run_process("LOGGED UPDATE", kProcUpdate), 2u);
  EXPECT_EQ(tag, "UPD ");
  EXPECT_EQ(invoc, kInvocSubprocess);
  EXPECT_EQ(seen.runs, 0);
  EXPECT_TRUE(log_records().empty());
  EXPECT_TRUE(families().empty());
}

// The record identification: key values joined by "/" and cut at 60, and
// the record number of a file without keys.
TEST(ActionLogRecords, RecordIdentificationIsCutAtSixtyCharacters) {
  struct Case {
    std::vector<std::string> values;
    std::string expected;
  };
  const std::string forty(40, 'A'), thirty(30, 'B');
  for (const Case& c : {Case{{"12  ", "NORTH"}, "12/NORTH"}, Case{{forty, thirty}, forty + "/" + thirty.substr(0, 19)},
                        Case{{std::string(70, 'C')}, std::string(60, 'C')}, Case{{"7"}, "7"}}) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(alog_key_text(c.values), padded(c.expected, 60));
  }
  EXPECT_EQ(alog_record_number_text(7), padded("Record ID 7", 60));
}

// The stored records byte for byte, as the "0LA" processes read them.
TEST(ActionLogRecords, FamilyAndLogRecordsHaveTheirStoredLayout) {
  const AlogFamImage fam = encode_alog_family({"DEM", kProcAction, "RAISE BALANCE", 3, kProcJob, "NIGHTLY"});
  std::string expected = "DEM";
  expected += char(kProcAction);
  expected += padded("RAISE BALANCE", 30) + "  ";
  expected += std::string("\x03\0\0\0", 4);
  expected += char(kProcJob);
  expected += padded("NIGHTLY", 30) + " ";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fam.data()), fam.size()), expected);
  EXPECT_EQ(decode_alog_family(fam)->owner_name, "NIGHTLY");

  const AlogEntry e{3, 9, "RAISE BALANCE", "Record", "CUSTOMER", "1", "CREDIT RAISED", false};
  const StdAlogImage rec = encode_alog_entry(e);
  std::string want = std::string("\x03\0\0\0\x09\0\0\0", 8) + padded("RAISE BALANCE", 30) + padded("Record", 18) +
                     padded("CUSTOMER", 8) + padded("1", 60) + padded("CREDIT RAISED", 255) + "0";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data()), rec.size()), want);
  EXPECT_EQ(decode_alog_entry(rec), e);
  StdAlogImage bad = rec;
  bad[379] = 'X';
  EXPECT_FALSE(decode_alog_entry(bad));
  EXPECT_FALSE(decode_alog_entry(std::span<const uint8_t>(rec.data(), 100)));
}

}  // namespace
}  // namespace vorn::test
