// A process suspended into its suspend file and resumed from it, in one
// test process: the session start is hooked (it notes the key), and the
// second run of "AREAS PARENT" is the new session's first process, started
// with that key as the program would be with "-session=<key>".
#include "runtime/types/suspend/process_suspend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "compiler/loader/em_file.h"
#include "core/system_services.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/process/process_data.h"
#include "runtime/areas_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "runtime/process/shared_areas.h"
#include "runtime/types/suspend/suspend_records.h"
#include "runtime/process/system_areas.h"

namespace vorn::test {
namespace {

constexpr uint32_t kClasses = 13;
constexpr size_t kValueLength = 4;
constexpr uint16_t kTempRecord = 12;
constexpr uint32_t kOwned = fm_option::kTemporary | fm_option::kOwnerLevel;
constexpr uint32_t kDay = 45000, kNow = 4321000;

std::vector<std::string> started_keys;

bool note_key(const char key[8], const uint8_t*, size_t) {
  started_keys.emplace_back(key, 8);
  return true;
}

std::string mark_of(uint32_t c) {
  char mark[kValueLength + 1];
  std::snprintf(mark, sizeof mark, "S%-3u", c);
  return mark;
}

// A data file of the session, keyed on its first 4 bytes: of the level
// that creates it, or with owner level 0 one of the whole session (as the
// system applications' message and log files are).
struct TempFile {
  explicit TempFile(const char* name, const char* appl = "RTA", uint8_t kind = kDiskFile) {
    kd_set_seg(seg, 1, 0, 4, kSegChars, '+');
    kd_init(key, 0, '+', 0, &seg, 1);
    fd_init(fd, kind, kTempRecord, 0, &key, 1);
    std::memcpy(fd.appl, appl, 3);
    std::memcpy(fd.ver, "01", 2);
    std::memset(fd.name, ' ', 8);
    std::memcpy(fd.name, name, std::strlen(name));
    fd.dir_kind = kDirData;
  }
  bool create_with(const std::vector<std::string>& records, bool session_wide = false) {
    // A file of the process's level, as its file slots make them.
    fd.first_word = session_wide ? 0 : ctl.cur_level;
    const uint32_t options = session_wide ? fm_option::kTemporary : kOwned;
    if (!fm_create(fd, session_wide ? ctl.sys_level : ctl.cur_level, 0, options | fm_option::kKeepOpen, 15, 15))
      return false;
    for (std::string r : records) {
      r.resize(kTempRecord, ' ');
      if (!write_from(fd.arb, reinterpret_cast<const uint8_t*>(r.data()), kTempRecord)) return false;
    }
    return true;
  }
  // The records of the file as a file of level (0: of the whole session)
  // has it.
  std::vector<std::string> records(uint32_t level) {
    std::vector<std::string> out;
    fdb copy = fd;
    copy.first_word = level;
    const uint32_t options = level ? kOwned : fm_option::kTemporary;
    if (!fm_open(copy, ctl.cur_level, options, 15, 15))
      return {copy.status == kFmFileNotFound ? "not there" : std::to_string(copy.status)};
    uint8_t r[kTempRecord];
    uint16_t length = 0;
    start_at(copy.arb, 0, nullptr, 0);
    while (read_next_into(copy.arb, r, sizeof r, &length)) out.emplace_back(reinterpret_cast<char*>(r), 4);
    EXPECT_TRUE(fm_close(copy.arb, 0));
    return out;
  }
  key_seg seg;
  kdb key;
  fdb fd;
};

// The global session key of a run started with "-session=", put back.
class SessionKeyGuard {
 public:
  SessionKeyGuard() { std::memcpy(saved_, session_key, 8); }
  ~SessionKeyGuard() { std::memcpy(session_key, saved_, 8); }
  void set(const std::string& key) { std::memcpy(session_key, key.data(), 8); }

 private:
  char saved_[8];
};

class ProcessSuspend : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "areas"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    started_keys.clear();
    services_.set([](RuntimeServices& s) {
      s.suspend = pi_suspend;
      s.resume = pi_resume;
      s.start_session = note_key;
    });
  }
  bool suspend_file_exists(const std::string& key) {
    fdb fd;
    describe_suspend_file(fd, "RTA", "01", key.data());
    if (!fm_open(fd, ctl.sys_level, fm_option::kTemporary, 15, 15)) return false;
    EXPECT_TRUE(fm_close(fd.arb, 0));
    return true;
  }
  RuntimeServicesGuard services_;
  SessionKeyGuard session_;
};

// The whole road: the areas' values, the passed values and a data file of
// the session go through the suspend file; a file deleted before the
// suspend is left out; the resumed areas keep their values (state 2) where
// a fresh start would give the initial record; the file is gone after.
TEST_F(ProcessSuspend, ResumedProcessGetsItsAreasPassedValuesAndFilesBack) {
  const std::vector<uint8_t> targets{1, 0, 4, 0, 3, 0};
  const std::vector<uint8_t> values{'A', 'B', 'C'};
  TempFile kept("SUSPTMPA"), deleted("SUSPTMPB");
  {
    EventPointScript script;
    script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
      for (uint32_t c = 0; c < kClasses; ++c)
        if (uint8_t* area = file_area(p, c)) std::memcpy(area, mark_of(c).data(), kValueLength);
      ASSERT_TRUE(kept.create_with({"K001", "K002", "K003"}));
      ASSERT_TRUE(deleted.create_with({"D001"}));
      ASSERT_TRUE(fm_close(deleted.fd.arb, arb_mode::kRemoveFile));
      p.carried_targets = targets;
      p.carried_values = values;
      EXPECT_TRUE(pi_suspend(p));
      ASSERT_TRUE(fm_close(kept.fd.arb, arb_mode::kRemoveFile)) << "the new session has none of this one's files";
    });
    auto r = request("AREAS PARENT");
    run_at_session_level(r.data());
  }

  ASSERT_EQ(started_keys.size(), 1u);
  const std::string key = started_keys[0];
  EXPECT_TRUE(suspend_file_exists(key));

  session_.set(key);
  std::vector<std::string> seen;
  std::vector<uint8_t> states;
  std::vector<std::string> kept_records, deleted_records;
  {
    EventPointScript script;
    script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
      for (uint32_t c = 0; c < kClasses; ++c) {
        const uint8_t* area = file_area(p, c);
        seen.push_back(area ? std::string(reinterpret_cast<const char*>(area), kValueLength) : "null");
        for (const SaaRecord& rec : saa_records_of(c, p.serial))
          for (const SaaSlot& slot : rec.slots())
            if (slot.area == area && area) states.push_back(slot.state);
      }
      EXPECT_EQ(p.carried_values, values) << "the passed values come back without their invoker";
      std::vector<uint8_t> got_targets, got_values;
      EXPECT_TRUE(pi_passed_fields(p, got_targets, got_values));
      EXPECT_EQ(got_values, values);
      kept_records = kept.records(p.pool_level);
      deleted_records = deleted.records(p.pool_level);
      EXPECT_EQ(p.carried_targets, targets);
    });
    auto r = request("AREAS PARENT");
    run_at_session_level(r.data());
  }
  for (uint32_t c = 0; c < kClasses; ++c) EXPECT_EQ(seen.at(c), mark_of(c)) << "class " << c;
  EXPECT_EQ(states, std::vector<uint8_t>(kClasses, saa_state::kRestored));
  EXPECT_EQ(kept_records, (std::vector<std::string>{"K001", "K002", "K003"})) << "a file of the session it left";
  EXPECT_EQ(deleted_records, std::vector<std::string>{"not there"});
  EXPECT_FALSE(suspend_file_exists(key)) << "the suspend file goes once it was read whole";
  EXPECT_EQ(std::string(session_key, 8), "        ") << "only the first process resumes";
}

// A system application's file that a level owns (the query files of the
// level's pending queries, which hold the query as the user edited it) goes
// through the suspend like the application's own files; one of the whole
// session stays behind, since every session has its own.
TEST_F(ProcessSuspend, SystemFilesOfTheLevelGoWithItAndTheSessionsStay) {
  TempFile level_file("QPARM", "0LA", kMemoryFile), session_file("SESSFILE", "0LA", kMemoryFile);
  {
    EventPointScript script;
    script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
      ASSERT_TRUE(level_file.create_with({"Q001", "Q002"}));
      ASSERT_TRUE(session_file.create_with({"S001"}, true));
      EXPECT_TRUE(pi_suspend(p));
      ASSERT_TRUE(fm_close(level_file.fd.arb, arb_mode::kRemoveFile));
      ASSERT_TRUE(fm_close(session_file.fd.arb, arb_mode::kRemoveFile));
    });
    auto r = request("AREAS PARENT");
    run_at_session_level(r.data());
  }
  ASSERT_EQ(started_keys.size(), 1u);
  session_.set(started_keys[0]);
  std::vector<std::string> level_records, session_records;
  {
    EventPointScript script;
    script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
      level_records = level_file.records(p.pool_level);
      session_records = session_file.records(0);
    });
    auto r = request("AREAS PARENT");
    run_at_session_level(r.data());
  }
  EXPECT_EQ(level_records, (std::vector<std::string>{"Q001", "Q002"}));
  EXPECT_EQ(session_records, std::vector<std::string>{"not there"});
  EXPECT_FALSE(suspend_file_exists(started_keys[0]));
}

// A key another session's suspend file holds is never scratched: the
// suspend takes the next one, and the other file keeps its bytes.
TEST_F(ProcessSuspend, TakenKeyIsLeftAloneAndTheNextOneUsed) {
  services_.set([](RuntimeServices& s) {
    s.now = [](uint32_t* day, uint32_t* hundredths) {
      *day = kDay;
      *hundredths = kNow;
    };
  });
  std::vector<std::string> keys;
  EventPointScript script;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    for (uint32_t h = kNow; h < kNow + 3; ++h) {
      const std::array<char, 8> name = pl_gen_nam(kDay, h);
      keys.emplace_back(name.data(), 8);
    }
    for (const std::string& k : keys) {
      fdb fd;
      describe_suspend_file(fd, "RTA", "01", k.data());
      ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kTemporary | fm_option::kKeepOpen, 15, 15));
      ASSERT_TRUE(write_from(fd.arb, reinterpret_cast<const uint8_t*>("OTHER"), 5));
      ASSERT_TRUE(fm_close(fd.arb, 0));
    }
    EXPECT_TRUE(pi_suspend(p));
  });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  ASSERT_EQ(started_keys.size(), 1u);
  const std::array<char, 8> next = pl_gen_nam(kDay, kNow + 3);
  EXPECT_EQ(started_keys[0], std::string(next.data(), 8));
  EXPECT_TRUE(suspend_file_exists(started_keys[0]));
  for (const std::string& k : keys) {
    fdb fd;
    describe_suspend_file(fd, "RTA", "01", k.data());
    ASSERT_TRUE(fm_open(fd, ctl.sys_level, fm_option::kTemporary, 15, 15)) << k;
    uint8_t record[16] = {};
    uint16_t length = 0;
    EXPECT_TRUE(read_next_into(fd.arb, record, sizeof record, &length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), length), "OTHER");
    EXPECT_TRUE(fm_close(fd.arb, arb_mode::kRemoveFile));
  }
}

// A suspend whose session cannot start leaves no file behind, and the
// process runs on here.
TEST_F(ProcessSuspend, NoSessionStartedLeavesNoFile) {
  services_.set([](RuntimeServices& s) {
    s.start_session = [](const char key[8], const uint8_t*, size_t) {
      started_keys.emplace_back(key, 8);
      return false;
    };
  });
  bool suspended = true;
  EventPointScript script;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) { suspended = pi_suspend(p); });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  EXPECT_FALSE(suspended);
  ASSERT_EQ(started_keys.size(), 1u);
  EXPECT_FALSE(suspend_file_exists(started_keys[0]));
  EXPECT_TRUE(reports.contains("pi_suspend() - no terminal for a session of its own: the process runs in this one"));
}

// A SUBPROCESS invoked with the suspend flag starts its areas afresh
// rather than sharing its parent's: its database area is filled as a new
// family's is, so its files open on the session's database. Its
// application (RTA) does not ask for separate sessions, so it runs here
// and its separate-session byte stays as the dictionary made it.
TEST_F(ProcessSuspend, SuspendedSubprocessRunsOnTheSessionsDatabase) {
  std::string database, separate;
  bool ran = false;
  EventPointScript script;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    ran = true;
    if (const uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kCurrentDb + 3))
      database.assign(reinterpret_cast<const char*>(area) + sysarea::kCurrentDb, 3);
    if (const uint8_t* print = system_area(p, sysarea::kPrintRequest, sysarea::kSeparateSession + 1))
      separate.assign(1, static_cast<char>(print[sysarea::kSeparateSession]));
  });
  auto r = request("AREAS PARENT", kProcSubroutine, kInvocSubprocess);
  r[req::kSuspend] = 1;
  run_at_session_level(r.data());
  ASSERT_TRUE(ran);
  EXPECT_TRUE(started_keys.empty());
  EXPECT_EQ(database, std::string(ctl.cur_db, 3));
  EXPECT_NE(database, "   ");
  EXPECT_NE(separate, "1");
}

// The records of a suspend file that a damaged file must not turn into a
// crash: a passed-values record that does not add up, an SAA record whose
// length does not fit its slot count.
TEST(SuspendRecords, DamagedRecordsAreRefused) {
  std::vector<uint8_t> targets, values;
  const std::vector<uint8_t> passed = suspend::encode_passed({1, 0, 0, 0, 2, 0}, {'X', 'Y'});
  EXPECT_TRUE(suspend::decode_passed(passed, 2, targets, values));
  EXPECT_EQ(values, (std::vector<uint8_t>{'X', 'Y'}));
  EXPECT_FALSE(suspend::decode_passed(passed, 3, targets, values));
  std::vector<uint8_t> huge_count = passed;
  put_u32(huge_count.data(), 0, 0xFFFFFFFF);
  EXPECT_FALSE(suspend::decode_passed(huge_count, 2, targets, values));
  suspend::SavedSaa saa;
  std::vector<uint8_t> record(3 * suspend::kSaaSlotSize, 0);
  put_u32(record.data(), 0, 1);
  EXPECT_TRUE(suspend::decode_saa(record, saa));
  put_u32(record.data(), 0, 5);
  EXPECT_FALSE(suspend::decode_saa(record, saa));
  put_u32(record.data(), 0, 0xFFFFFFFF);
  EXPECT_FALSE(suspend::decode_saa(record, saa));
}

}  // namespace
}  // namespace vorn::test
