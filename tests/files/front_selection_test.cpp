// Choosing the driver, the directory entry and the settings record of a
// new physical file: every case of the selection.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

struct Selected {
  bool ok = false;
  uint32_t status = 0;
  bool may_differ = false;  // option 0x40 added
  const fms_vector* vector = nullptr;
  std::string directory = "none";  // database and application of the entry passed
  std::string settings = "none";   // settings name passed
};

std::string trimmed(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Selected select(Description d, uint32_t options = 0) {
  d.fd.options = options;
  pfb* physical = fm_bld_struct(d.fd);
  EXPECT_NE(physical, nullptr);
  lfb file;
  file.physical = physical;
  file.options = options;
  LfnRecord record{};
  fd_identity(d.fd, std::span<uint8_t, kFdbIdentitySize>(record.data() + 4, kFdbIdentitySize));
  file.lfn = record.data();
  uint8_t settings_buffer[kSysdfltSize], directory_buffer[kSysdirSize];
  uint8_t *settings = nullptr, *directory = nullptr;
  Selected out;
  out.ok = slct_fms(&file, settings_buffer, &settings, directory_buffer, &directory);
  out.status = file.status;
  out.may_differ = (file.options & fm_option::kStructMayDiffer) != 0;
  out.vector = physical->vector;
  if (directory) out.directory = trimmed(directory, 6);
  if (settings) out.settings = trimmed(settings, 30);
  front_free(physical);
  return out;
}

Description with_dir(Description d, uint8_t dir_kind) {
  d.fd.dir_kind = dir_kind;
  return d;
}
Description owned_by(Description d, const char* appl, const char* ver = "00") {
  std::memcpy(d.fd.appl, appl, 3);
  std::memcpy(d.fd.ver, ver, 2);
  return d;
}

constexpr std::array<uint32_t, 2> kStamp = {7, 8};

class FrontSelection : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    put_appl("TST", "00", "APPSET");
    put_database("DB1", "AA", "DBSET");
    put_database("DB2", "AA");
    put_database("DB3", "BB");
    put_sysdflt("APPSET", 1, " ");
    put_sysdflt("DBSET", 1, " ");
    put_sysdflt("ENTRYSET", 1, " ");
    put_sysdflt("ENTRYSET", 4, " ");
    put_sysdflt("FLAGSET", 1, "1");
    fake_sql = test_driver_vector;
  }
  fms_vector fake_sql;
};

TEST_F(FrontSelection, MemoryFilesReadNothing) {
  test_driver.forget();
  const Selected s = select(memory_file("WORK"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.vector, &mm_vector);
  EXPECT_EQ(s.directory, "none");
  EXPECT_EQ(s.settings, "none");
  EXPECT_TRUE(test_driver.calls.empty());
}

TEST_F(FrontSelection, CompiledProcessFilesTakeTheApplicationsSettings) {
  Selected s = select(owned_by(with_dir(data_file("PROC1"), kDirEm), "TST"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.vector, &test_driver_vector);
  EXPECT_EQ(s.directory, "none");
  EXPECT_EQ(s.settings, "APPSET");
  s = select(owned_by(with_dir(data_file("PROC1"), kDirDbg), "TST"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.settings, "APPSET");
  s = select(owned_by(with_dir(data_file("PROC1"), kDirDbg), "NOA"));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.status, kFmNoApplication);
  EXPECT_EQ(reports.count(), 0u);
  // A system target application needs no application record.
  Description design_em = with_dir(design(fd_file, "0SA"), kDirEm);
  s = select(design_em);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.settings, "none");
}

TEST_F(FrontSelection, StructFiles) {
  // A design file's: the target application's settings.
  Selected s = select(with_dir(design(fd_element, "TST"), kDirStruct));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "none");
  EXPECT_EQ(s.settings, "APPSET");
  // The message file of "0LA": nothing.
  Description message = owned_by(with_dir(data_file("MESSAGE", "   "), kDirStruct), "0LA");
  s = select(message);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.settings, "none");
  // A data file's: the database's settings; an entry is passed only when it
  // redirects, and then the redirect's database settings count.
  s = select(with_dir(data_file("CUST"), kDirStruct));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "none");
  EXPECT_EQ(s.settings, "DBSET");
  put_sysdir("DB1", "TST", "  ", "MOVED", 1, kStamp, " ", "DB2");
  put_sysdir("DB2", "TST", "  ", "MOVED", 1, kStamp);
  s = select(with_dir(data_file("MOVED"), kDirStruct));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "DB2TST");
  EXPECT_EQ(s.settings, "none");
  put_sysdir("DB1", "TST", "  ", "LOST", 1, kStamp, " ", "DB9");
  s = select(with_dir(data_file("LOST"), kDirStruct));
  EXPECT_EQ(s.status, kFmBadRedirect);
  s = select(with_dir(data_file("CUST", "DB9"), kDirStruct));
  EXPECT_EQ(s.status, kFmNoDatabase);
  // Without a database: nothing.
  s = select(with_dir(data_file("CUST", "   "), kDirStruct));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.settings, "none");
}

TEST_F(FrontSelection, DesignAndLogFiles) {
  // Of a system application in version "00", and "0LA" files in "00": nothing.
  Selected s = select(design(fd_file, "0SA"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "none");
  s = select(owned_by(data_file("LOG", "   "), "0LA"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "none");
  // Of an application: its entry and its settings.
  s = select(design(fd_file, "TST"));
  EXPECT_EQ(s.status, kFmNoDirectoryEntry);
  s = select(design(fd_file, "TST"), fm_option::kNoDirectory);
  EXPECT_TRUE(s.ok);
  EXPECT_TRUE(s.may_differ);
  EXPECT_EQ(s.settings, "APPSET");
  put_sysdir("   ", "TST", "00", "FILE", 1, kStamp, " ", "   ", "ENTRYSET");
  s = select(design(fd_file, "TST"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "   TST");
  EXPECT_EQ(s.settings, "ENTRYSET");
  EXPECT_FALSE(s.may_differ);  // an unknown expected stamp expects nothing
  Description known = design(fd_file, "TST");
  known.fd.stamp[0] = kStamp[0];
  known.fd.stamp[1] = kStamp[1];
  EXPECT_FALSE(select(known).may_differ);
  known.fd.stamp[1] = 99;
  EXPECT_TRUE(select(known).may_differ);
  put_sysdir("   ", "TST", "00", "ELEMENT", 1, kStamp, "1");
  known = design(fd_element, "TST");
  std::memcpy(known.fd.stamp, kStamp.data(), 8);
  EXPECT_TRUE(select(known).may_differ);  // structure flag "1"
  // Without 0x80 an application record is required; with it, no entry is read.
  s = select(design(fd_file, "NOA"), fm_option::kNoDirectory);
  EXPECT_EQ(s.status, kFmNoApplication);
  s = select(design(fd_file, "NOA"), fm_option::kNoStructChecks);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "none");
}

TEST_F(FrontSelection, SystemFiles) {
  Selected s = select(described(fd_sysdir));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "none");
  s = select(described(fd_user));
  EXPECT_EQ(s.status, kFmNoDirectoryEntry);
  s = select(described(fd_user), fm_option::kNoDirectory);
  EXPECT_TRUE(s.ok);
  EXPECT_TRUE(s.may_differ);
  put_sysdir("   ", "0SA", "  ", "USER", 1, kStamp);
  Description user = described(fd_user);
  std::memcpy(user.fd.stamp, kStamp.data(), 8);
  s = select(user);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "   0SA");
  EXPECT_FALSE(s.may_differ);
  EXPECT_EQ(s.settings, "none");
  put_sysdir("   ", "0SA", "  ", "KEYMAP", 1);  // stamp unknown
  EXPECT_TRUE(select(described(fd_keymap)).may_differ);
}

TEST_F(FrontSelection, OwnersWithoutDataFiles) {
  for (const char* owner : {"0SU", "0DB"}) {
    const Selected s = select(owned_by(data_file("ANY"), owner));
    EXPECT_FALSE(s.ok) << owner;
    EXPECT_EQ(s.status, kFmNoApplication) << owner;
  }
}

TEST_F(FrontSelection, ApplicationDataFiles) {
  // No entry: refused, or allowed with 0x800 on the native driver.
  Selected s = select(data_file("NOENTRY"));
  EXPECT_EQ(s.status, kFmNoDirectoryEntry);
  s = select(data_file("NOENTRY"), fm_option::kNoDirectory);
  EXPECT_TRUE(s.ok);
  EXPECT_TRUE(s.may_differ);
  EXPECT_EQ(s.vector, &test_driver_vector);
  EXPECT_EQ(s.directory, "none");
  // An entry with its own settings; the database's otherwise.
  put_sysdir("DB1", "TST", "  ", "CUST", 1, kStamp, " ", "   ", "ENTRYSET");
  s = select(data_file("CUST"));
  EXPECT_EQ(s.directory, "DB1TST");
  EXPECT_EQ(s.settings, "ENTRYSET");
  put_sysdir("DB1", "TST", "  ", "ORDERS", 1, kStamp);
  s = select(data_file("ORDERS"));
  EXPECT_EQ(s.settings, "DBSET");
  // A file of a database without record fails.
  put_sysdir("DB9", "TST", "  ", "ORDERS", 1, kStamp);
  EXPECT_EQ(select(data_file("ORDERS", "DB9")).status, kFmNoDatabase);
  // Structure flag of the entry, or of the settings when the entry's is blank.
  put_sysdir("DB1", "TST", "  ", "FLAGGED", 1, kStamp, "1");
  Description flagged = data_file("FLAGGED");
  std::memcpy(flagged.fd.stamp, kStamp.data(), 8);
  EXPECT_TRUE(select(flagged).may_differ);
  put_sysdir("DB1", "TST", "  ", "SETFLAG", 1, kStamp, " ", "   ", "FLAGSET");
  Description setflag = data_file("SETFLAG");
  std::memcpy(setflag.fd.stamp, kStamp.data(), 8);
  EXPECT_TRUE(select(setflag).may_differ);
  std::memcpy(flagged.fd.name, "ORDERS  ", 8);
  EXPECT_FALSE(select(flagged).may_differ);
}

TEST_F(FrontSelection, SqlEntriesNeedTheSqlDriverExceptForPortableCopies) {
  put_sysdir("DB1", "TST", "  ", "TABLE", 4, kStamp, " ", "   ", "ENTRYSET");
  Selected s = select(data_file("TABLE"));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.status, kFmNoDriver);
  // Settings of an SQL entry are looked up under its own code.
  file_systems.sql.vector = &fake_sql;
  s = select(data_file("TABLE"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.vector, &fake_sql);
  EXPECT_EQ(s.settings, "ENTRYSET");
  // The SQL driver counts as installed only with its open slot.
  fake_sql.fms_open = nullptr;
  EXPECT_EQ(select(data_file("TABLE")).status, kFmNoDriver);
  // The portable copy of the same entry is a native file.
  s = select(with_dir(data_file("TABLE"), kDirPortdata));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.vector, &test_driver_vector);
}

TEST_F(FrontSelection, RedirectsBetweenDatabases) {
  put_sysdir("DB1", "TST", "  ", "MOVED", 1, kStamp, " ", "DB2");
  put_sysdir("DB2", "TST", "  ", "MOVED", 1, kStamp, " ", "   ", "ENTRYSET");
  Selected s = select(data_file("MOVED"));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "DB2TST");
  EXPECT_EQ(s.settings, "ENTRYSET");
  // A guard word other than 0 stops the redirect.
  put_sysdir("DB1", "TST", "  ", "GUARDED", 1, kStamp, " ", "DB2", "", 5);
  EXPECT_EQ(select(data_file("GUARDED")).directory, "DB1TST");
  struct Case {
    const char* name;
    const char* target_db;
    const char* target_redirect;
  };
  // The target is missing, redirects again, or sits in a database of
  // another code: all refused.
  put_sysdir("DB1", "TST", "  ", "GONE", 1, kStamp, " ", "DB2");
  put_sysdir("DB1", "TST", "  ", "TWICE", 1, kStamp, " ", "DB2");
  put_sysdir("DB2", "TST", "  ", "TWICE", 1, kStamp, " ", "DB1");
  put_sysdir("DB1", "TST", "  ", "FOREIGN", 1, kStamp, " ", "DB3");
  put_sysdir("DB3", "TST", "  ", "FOREIGN", 1, kStamp);
  for (const char* name : {"GONE", "TWICE", "FOREIGN"}) {
    s = select(data_file(name));
    EXPECT_FALSE(s.ok) << name;
    EXPECT_EQ(s.status, kFmBadRedirect) << name;
  }
  // With an owner level the entry is read under a blank database and never
  // redirects; the record takes the file's database.
  put_sysdir("   ", "TST", "  ", "OWNED", 1, kStamp, " ", "DB3", "ENTRYSET");
  Description owned = data_file("OWNED");
  s = select(owned, fm_option::kOwnerLevel);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.directory, "DB1TST");
}

}  // namespace
}  // namespace vorn::test
