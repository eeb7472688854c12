// Request resolution (pi_resolve) as a table, and the system-record
// lookups' cache rules counted by the reads of their files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <string>

#include "compiler/loader/compiled_process.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "runtime/process/process_data.h"
#include "runtime/process/request_resolution.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/runtime_start.h"
#include "runtime/process/system_lookups.h"
#include "support/design_builders.h"

namespace vorn::test {
namespace {

class Resolution : public RuntimeTest {
 protected:
  // The PARAM record of RTA 01 with its three menus.
  static void write_param(const std::string& main, const std::string& mode1, const std::string& mode3) {
    fdb fd;
    fd_param(fd, "RTA", "01");
    (void)fm_scratch(fd, 0);  // the record of an earlier case, if any
    ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15));
    LayoutRecord r(kParam);
    r.text("default_menu", main).text("menu_mode_1", mode1).text("menu_mode_3", mode3);
    ASSERT_TRUE(write_from(fd.arb, r.data(), static_cast<uint16_t>(r.size())));
    ASSERT_TRUE(fm_close(fd.arb, 0));
  }
  static void write_database(const std::string& db, const std::string& appl, const std::string& ver) {
    ASSERT_TRUE(add_system_records(fd_database, {LayoutRecord(kDatabase).text("db", db).text("appl", appl).text("ver", ver)}));
  }

  // The identity the request resolves to ("APP VV T NAME"), or "refused".
  static std::string resolve(const std::string& appl, const std::string& ver, uint8_t type, const std::string& name,
                             ProcessControl* parent = nullptr, uint8_t invoc_type = kInvocDetached) {
    uint8_t r[kInvocReqSize];
    std::memcpy(r, pi_request_template(), sizeof r);
    put_text(r, kInvocReq.field("application"), appl);
    put_text(r, kInvocReq.field("version"), ver);
    put_uint(r, kInvocReq.field("proc_type"), type);
    put_text(r, kInvocReq.field("name"), name);
    put_uint(r, kInvocReq.field("invoc_type"), invoc_type);
    uint8_t id[req::kIdentitySize];
    std::memcpy(id, r, sizeof id);
    if (!pi_resolve(id, r, parent)) return "refused";
    std::string n(reinterpret_cast<char*>(id) + 6, 30);
    n.erase(n.find_last_not_of(' ') + 1);
    return std::string(reinterpret_cast<char*>(id), 3) + " " + std::string(reinterpret_cast<char*>(id) + 3, 2) + " " +
           std::to_string(id[5]) + " " + n;
  }
};

// Requests made without a parent, from the session's current database.
TEST_F(Resolution, RequestsWithoutAParent) {
  write_database("OTH", "RTA", "07");
  write_param("RTA MAIN", "", "RTA THIRD MODE");
  struct Case {
    const char* what;
    const char* db;
    const char* appl;
    const char* ver;
    const char* name;
    const char* resolved;
    const char* db_after;
  };
  const Case cases[] = {
      {"blank application and name, no database", "   ", "", "", "", "0LA 00 1 VORN MENU", "   "},
      {"an ordinary application, no database", "   ", "RTA", "01", "FIRST", "0LA 00 1 VORN MENU", "   "},
      {"the database's version, not the request's", "OTH", "RTA", "99", "FIRST", "RTA 07 6 FIRST", "OTH"},
      {"a system application runs with 00", "OTH", "0LA", "07", "FIRST", "0LA 00 6 FIRST", "OTH"},
      {"blank application: the database's", "RTA", "", "", "FIRST", "RTA 01 6 FIRST", "RTA"},
      {"blank name: the default menu of PARAM", "RTA", "RTA", "", "", "RTA 01 1 RTA MAIN", "RTA"},
      {"a database without its record", "ZZZ", "RTA", "", "FIRST", "refused", "ZZZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pi_forget_lookups();
    std::memcpy(ctl.cur_db, c.db, 3);
    EXPECT_EQ(resolve(c.appl, c.ver, kProcSubroutine, c.name), c.resolved);
    EXPECT_EQ(std::string(ctl.cur_db, 3), c.db_after);
  }
  // The refusal names the database.
  EXPECT_NE(reports.texts().back().find("database \"ZZZ\" has no DATABASE record"), std::string::npos);
}

// The menu of a request without a name, by the DBXAP mode of the database
// and application; a mode whose menu is blank takes the default one.
TEST_F(Resolution, TheMenuByTheDatabasesMode) {
  struct Case {
    int phase;  // -1: no DBXAP record
    const char* mode1;
    const char* mode3;
    const char* resolved;
  };
  const Case cases[] = {
      {-1, "ONE", "THREE", "RTA 01 1 MAIN"}, {1, "ONE", "THREE", "RTA 01 1 ONE"},  {3, "ONE", "THREE", "RTA 01 1 THREE"},
      {3, "ONE", "", "RTA 01 1 MAIN"},       {1, "", "THREE", "RTA 01 1 MAIN"},    {2, "ONE", "THREE", "RTA 01 1 MAIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + " " + c.mode1 + "/" + c.mode3);
    TearDown();
    SetUp();
    write_param("MAIN", c.mode1, c.mode3);
    if (c.phase >= 0) write_dbxap("RTA", "RTA", static_cast<uint8_t>(c.phase));
    EXPECT_EQ(resolve("RTA", "", kProcSubroutine, ""), c.resolved);
  }
  TearDown();
  SetUp();
  EXPECT_EQ(resolve("RTA", "", kProcSubroutine, ""), "refused") << "no PARAM record";
}

// The user's USER record: its database when the session has none, and its
// start process for a request without application.
TEST_F(Resolution, TheUsersRecordWhenTheSessionHasNoDatabase) {
  LayoutRecord u(kUser);
  u.text("user_id", "TUS").text("os_name", "tester").text("start_db", "RTA").text("start_appl", "RTA");
  u.set("start_proc_type", kProcSubroutine).text("start_proc", "SECOND");
  ASSERT_TRUE(add_system_records(fd_user, {u}));
  ctl.user_rec = u.data();
  std::memset(ctl.cur_db, ' ', 3);
  EXPECT_EQ(resolve("RTA", "", kProcSubroutine, "FIRST"), "RTA 01 6 FIRST");
  EXPECT_EQ(std::string(ctl.cur_db, 3), "RTA") << "the user's database becomes the session's";
  ctl.user_rec = nullptr;
}

// A parent whose system areas are the test's: the data list of a compiled
// process with the request area (5), the screen area (7) and the database
// area (9) of "0LA", each 132 bytes and blank, its database RTA.
struct ParentWithAreas {
  ParentWithAreas() {
    em.block.fill(0);
    em.set_u32("data_list_count", 9);
    em.data_list.assign(10 * kDlf.size, 0);
    for (uint32_t i : {5u, 7u, 9u}) {
      uint8_t* e = em.data_list.data() + i * kDlf.size;
      std::memcpy(e + kDlf.field("application").offset, "0LA", 3);
      put_u32(e, kDlf.field("length").offset, 132);
      put_u32(e, kDlf.field("ira").offset, i);
      areas[i].fill(' ');
      table[i] = areas[i].data();
    }
    std::memcpy(areas[9].data() + sysarea::kCurrentDb, "RTA", 3);
    parent.em = &em;
    parent.data_areas = table.data();
    parent.data_area_count = 9;
  }
  uint8_t* area(uint32_t i) { return areas[i].data(); }
  CompiledProcess em;
  std::array<std::array<uint8_t, 132>, 10> areas{};
  std::array<uint8_t*, 10> table{};
  ProcessControl parent;
};

// A request from a parent: a blank application takes the one the parent's
// screen area names, which is then used up; a RELATED or DETACHED request
// runs in the parent's requested database, a SUBPROCESS in its current one.
TEST_F(Resolution, RequestsFromAParentsSystemAreas) {
  write_database("OTH", "RTA", "07");
  ParentWithAreas p;
  std::memcpy(p.area(7) + sysarea::kScreenAppl, "0LA", 3);
  EXPECT_EQ(resolve("", "", kProcSubroutine, "X", &p.parent, kInvocSubprocess), "0LA 00 6 X");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p.area(7)) + sysarea::kScreenAppl, 3), "   ") << "used up";
  EXPECT_EQ(resolve("", "", kProcSubroutine, "X", &p.parent, kInvocSubprocess), "RTA 01 6 X");
  std::memcpy(p.area(5) + sysarea::kRequestedDb, "OTH", 3);
  EXPECT_EQ(resolve("RTA", "", kProcSubroutine, "X", &p.parent, kInvocDetached), "RTA 07 6 X");
  EXPECT_EQ(resolve("RTA", "", kProcSubroutine, "X", &p.parent, kInvocRelated), "RTA 07 6 X");
  EXPECT_EQ(resolve("RTA", "", kProcSubroutine, "X", &p.parent, kInvocSubprocess), "RTA 01 6 X");
  // A requested database that is blank gives way to the current one.
  std::memcpy(p.area(5) + sysarea::kRequestedDb, "   ", 3);
  EXPECT_EQ(resolve("RTA", "", kProcSubroutine, "X", &p.parent, kInvocDetached), "RTA 01 6 X");
}

// Counts, while it lives, the reads into a buffer of one record length: the
// reads of the records of one system file (the file manager's own reads of
// its directory and APPL records have other lengths).
class RecordReads {
 public:
  RecordReads() : saved_(record_calls) {
    current = this;
    record_calls.read = [](arb* a) { return current->note(a), current->saved_.read(a); };
    record_calls.read_next = [](arb* a) { return current->note(a), current->saved_.read_next(a); };
  }
  ~RecordReads() { record_calls = saved_; }
  // The reads of records of the length since the last call.
  int of(uint32_t length) { return std::exchange(counts_[length], 0); }

 private:
  void note(const arb* a) { ++counts_[a->buffer_size]; }
  static inline RecordReads* current = nullptr;
  RecordCalls saved_;
  std::map<uint32_t, int> counts_;
};

TEST_F(Resolution, EachLookupKeepsWhatItReadAsItsRuleSays) {
  write_user("TUS", "CLERK");
  write_dbxap("RTA", "RTA", 2);
  write_profile("CLERK", "   ", {1});
  write_param("MAIN", "", "");
  pi_forget_lookups();
  RecordReads reads;
  // DATABASE: a record is kept, and so is a miss.
  EXPECT_NE(pi_get_db("RTA"), nullptr);
  EXPECT_NE(pi_get_db("RTA"), nullptr);
  EXPECT_EQ(reads.of(kDatabase.size), 1);
  EXPECT_EQ(pi_get_db("ZZZ"), nullptr);
  EXPECT_EQ(pi_get_db("ZZZ"), nullptr);
  EXPECT_EQ(reads.of(kDatabase.size), 1);
  // DBXAP: a record is kept, a miss is not; no database clears it.
  EXPECT_NE(pi_get_ddbxap("RTA", "RTA"), nullptr);
  EXPECT_NE(pi_get_ddbxap("RTA", "RTA"), nullptr);
  EXPECT_EQ(reads.of(kDbxap.size), 1);
  EXPECT_EQ(pi_get_ddbxap("RTA", "ZZZ"), nullptr);
  EXPECT_EQ(pi_get_ddbxap("RTA", "ZZZ"), nullptr);
  EXPECT_EQ(reads.of(kDbxap.size), 2);
  EXPECT_NE(pi_get_ddbxap("RTA", "RTA"), nullptr);
  EXPECT_EQ(pi_get_ddbxap(std::string_view(), "RTA"), nullptr);
  EXPECT_NE(pi_get_ddbxap("RTA", "RTA"), nullptr);
  EXPECT_EQ(reads.of(kDbxap.size), 2);
  // USER: a record is kept, a miss is not.
  EXPECT_NE(pi_get_dusr("TUS"), nullptr);
  EXPECT_NE(pi_get_dusr("TUS"), nullptr);
  EXPECT_EQ(reads.of(kUser.size), 1);
  EXPECT_EQ(pi_get_dusr("XXX"), nullptr);
  EXPECT_EQ(pi_get_dusr("XXX"), nullptr);
  EXPECT_EQ(reads.of(kUser.size), 2);
  // PROFILE: the record for every database stands in for the asked one,
  // and is kept under the asked database; a miss is kept.
  const uint8_t* profile = pi_get_dprof("CLERK", "RTA");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile) + 30, 3), "   ");
  EXPECT_EQ(reads.of(kProfile.size), 2);
  EXPECT_NE(pi_get_dprof("CLERK", "RTA"), nullptr);
  EXPECT_EQ(reads.of(kProfile.size), 0);
  EXPECT_EQ(pi_get_dprof("NOBODY", "RTA"), nullptr);
  EXPECT_EQ(pi_get_dprof("NOBODY", "RTA"), nullptr);
  EXPECT_EQ(reads.of(kProfile.size), 2);
  // PARAM: read on every call.
  EXPECT_NE(pi_get_dparm("RTA", "01"), nullptr);
  EXPECT_NE(pi_get_dparm("RTA", "01"), nullptr);
  EXPECT_EQ(reads.of(kParam.size), 2);
  // SYSPARM: once read, kept for the run.
  pi_forget_params();
  EXPECT_NE(pi_get_sysparm(), nullptr);
  EXPECT_NE(pi_get_sysparm(), nullptr);
  EXPECT_EQ(reads.of(kSysparm.size), 1);
}

}  // namespace
}  // namespace vorn::test
