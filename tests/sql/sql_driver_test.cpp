// The driver's file slots on real back ends: the database block from the
// settings texts, create, exists, scratch and rename through the vector,
// the driver manager that cannot be loaded, servers that cannot be reached,
// and the command log.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/bytes.h"
#include "core/system_records.h"
#include "files/driver_interface/file_blocks.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_dead_peers.h"
#include "sql/sql_driver.h"
#include "platform/environment.h"
#include "platform/host_info.h"
#include "platform/odbc_library.h"
#include "sql/sql_table_fixture.h"
#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

std::vector<SqlField> fixture_fields;
bool read_fixture_fields(const lfb*, std::vector<SqlField>& out) {
  out = fixture_fields;
  return true;
}

// A logical file of application ORD named CUSTOMER as the front hands it to
// the driver: its LFN record, its physical block with the fixture's keys.
class FileOfTable {
 public:
  explicit FileOfTable(const char* name, const char* appl = "ORD") {
    std::memset(lfn_, ' ', sizeof lfn_);
    put_u32(lfn_, 4, 77);
    std::memcpy(lfn_ + 8, appl, 3);
    std::memcpy(lfn_ + 11, "01", 2);
    std::memcpy(lfn_ + 13, name, std::min<size_t>(std::strlen(name), 8));
    std::memcpy(lfn_ + 21, "DB1", 3);
    lfn_[29] = kDirData;
    segs_[0] = {0, 0, 6};
    segs_[1] = {0, 6, 2};
    segs_[2] = {0, 8, 20};
    keys_[0] = kdb{0, '+', 8, 0, 2, &segs_[0]};
    keys_[1] = kdb{1, '+', 20, kKeyDup, 1, &segs_[2]};
    physical.key_section.keys = keys_;
    physical.key_section.key_count = 2;
    file.physical = &physical;
    file.lfn = lfn_;
    stream.file = &file;
  }
  lfb file;
  pfb physical;
  STRM stream;
  arb access;

 private:
  uint8_t lfn_[40];
  key_seg segs_[3];
  kdb keys_[2];
};

class SqlDriverTest : public SqlTableTest {
 protected:
  void SetUp() override {
    SqlTableTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fixture_fields = fields;
    sql_field_source.read = read_fixture_fields;
    root_ = backend->directory();
    std::memset(settings_, ' ', sizeof settings_);
    std::memcpy(settings_, "GRP", 3);
    std::memset(directory_, ' ', sizeof directory_);
    group("dsn=" + backend->dsn() + ":" + login());
  }
  void TearDown() override {
    sql_field_source.read = nullptr;
    SqlTableTest::TearDown();
  }
  std::string login() const {
    if (backend->user().empty()) return "";
    // A password with ";" and braces stays one value of the connection text.
    return "terminator=|:login_name=" + backend->user() + "|login_pwd=" + backend->password() + "|terminator=:|";
  }
  void group(const std::string& text) { set_text(settings_, kSysdflt.field("fms_group"), text); }
  void controls(const std::string& text) { set_text(directory_, kSysdir.field("fms_controls"), text); }
  bool allocate(FileOfTable& f) {
    const txt_desc root{static_cast<uint16_t>(root_.size()), root_.c_str()};
    if (!sb_alloc_fi(&f.file, nullptr, &root, directory_, settings_)) return false;
    return sb_bind(&f.file, directory_, settings_);
  }

  uint8_t settings_[kSysdflt.size];
  uint8_t directory_[kSysdir.size];

 private:
  static void set_text(uint8_t* record, const FieldLayout& field, const std::string& text) {
    std::memset(record + field.offset, ' ', field.length);
    std::memcpy(record + field.offset, text.data(), std::min<size_t>(text.size(), field.length));
  }
  std::string root_;
};

TEST_P(SqlDriverTest, SettingsMakeTheDatabaseBlockOnceForAPath) {
  controls("table_name=$lcase($file)_$db:");
  FileOfTable first("CUSTOMER");
  ASSERT_TRUE(allocate(first)) << last_system_error_text();
  SqlTable* table = sb_table_of(&first.file);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->table_name, "customer_DB1");
  EXPECT_EQ(table->login.dsn, backend->dsn());
  EXPECT_EQ(table->login.user, backend->user());
  EXPECT_EQ(table->primary_key_length, 8);
  EXPECT_EQ(get_u32(first.file.lfn, 4), 0u) << "the first word of a name without owner level";
  // A second logical file of the same path shares the block; its texts are
  // not read again.
  controls("table_name=other:");
  FileOfTable second("CUSTOMER");
  ASSERT_TRUE(allocate(second));
  EXPECT_EQ(sb_table_of(&second.file), table);
  EXPECT_EQ(table->users, 2u);
  EXPECT_EQ(table->table_name, "customer_DB1");
  // A controls text that begins with "*" leaves the group's settings.
  controls("*table_name=ignored:");
  FileOfTable starred("ORDERS");
  ASSERT_TRUE(allocate(starred));
  EXPECT_EQ(sb_table_of(&starred.file)->table_name, "orders");
  // The new copy of a restructure.
  controls("");
  FileOfTable copy("ORDERS", "0DN");
  ASSERT_TRUE(allocate(copy));
  EXPECT_EQ(sb_table_of(&copy.file)->table_name, "TMP_ORDERS");
  for (FileOfTable* f : {&first, &second, &starred, &copy}) sb_unbind(&f->file);
  // The front keeps one physical block per path: the block is freed once.
  second.physical.driver_file_id = nullptr;
  for (FileOfTable* f : {&first, &starred, &copy}) sb_free_id(&f->physical);
}

TEST_P(SqlDriverTest, BadSettingsAreRefusedWithTheirPlace) {
  const struct {
    std::string group, controls, error;
  } cases[] = {
      {"dsn=x:bogus=1:", "", "Missing Keyword in FMS Group \"GRP\" near \"bogus=1:\""},
      {"dsn=x:", "table_name=$lcase(:", "Missing ')' in FMS Controls near \":\""},
      {"dsn=x:", "table_name=" + std::string(30, 'a') + ":", "Name too long in FMS Controls near \"aaaa"},
      {"dsn=" + std::string(30, 'd') + ":", "", "Name too long in FMS Group"},
      {"dsn=x:login_pwd=$pwd(not_this_user):", "", "Password not allowed here in FMS Group"},
      // A text that sets a password is never quoted: the message is logged.
      {"dsn=x:bogus=1:login_pwd=s3cret:", "", "Missing Keyword in FMS Group \"GRP\" at column 7"},
  };
  for (const auto& c : cases) {
    group(c.group);
    controls(c.controls);
    FileOfTable f("CUSTOMER");
    EXPECT_FALSE(allocate(f)) << c.group << c.controls;
    EXPECT_EQ(f.file.status, 200650u);
    EXPECT_EQ(last_system_error_text().rfind(c.error, 0), 0u) << last_system_error_text();
    EXPECT_EQ(sb_table_of(&f.file), nullptr);
    EXPECT_EQ(last_system_error_text().find("s3cret"), std::string::npos) << last_system_error_text();
  }
}

TEST_P(SqlDriverTest, CreateExistsScratchThroughTheVector) {
  FileOfTable f("ITEMS");
  ASSERT_TRUE(allocate(f)) << last_system_error_text();
  f.physical.record_length = record_length();
  EXPECT_FALSE(sb_vector.fms_exists(&f.access, &f.stream));
  EXPECT_EQ(f.access.status, 200340u);
  ASSERT_TRUE(sb_vector.fms_create(&f.access, &f.stream)) << last_system_error_text();
  EXPECT_EQ(f.access.status, 0u);
  EXPECT_TRUE(sb_vector.fms_exists(&f.access, &f.stream));
  // A second create leaves the table as it is and says so.
  Record row = record(RecordValues{});
  uint32_t status = 0;
  ASSERT_TRUE(sb_insert_row(*sb_table_of(&f.file), row.data(), status)) << last_system_error_text();
  ASSERT_TRUE(sb_vector.fms_create(&f.access, &f.stream));
  EXPECT_EQ(f.access.status, 200160u);
  EXPECT_EQ(rows(*sb_table_of(&f.file)).size(), 1u);
  ASSERT_TRUE(sb_vector.fms_scratch(&f.access, &f.stream)) << last_system_error_text();
  EXPECT_FALSE(sb_vector.fms_exists(&f.access, &f.stream));
  EXPECT_FALSE(sb_vector.fms_scratch(&f.access, &f.stream));
  EXPECT_EQ(f.access.status, 200340u);
  // The create still needs the fields of the file.
  sql_field_source.read = nullptr;
  EXPECT_FALSE(sb_vector.fms_create(&f.access, &f.stream));
  EXPECT_EQ(f.access.status, 200340u);
}

// A name with "_" is a pattern to the catalogue; another table that it
// matches is not this one.
TEST_P(SqlDriverTest, ExistenceIsOfExactlyThatName) {
  auto other = make_table("ab_c");
  uint32_t status = 0;
  ASSERT_TRUE(sb_create_table(*other, status)) << last_system_error_text();
  auto lookalike = make_table("ab_d");
  auto pattern = make_table("abxc");
  EXPECT_FALSE(sb_table_exists(*lookalike, status));
  EXPECT_EQ(status, 200340u);
  EXPECT_FALSE(sb_table_exists(*pattern, status));
  auto same = make_table("ab_c");
  EXPECT_TRUE(sb_table_exists(*same, status));
}

TEST_P(SqlDriverTest, RenameTakesTheIndexesAlong) {
  FileOfTable from("OLDNAME"), to("NEWNAME");
  ASSERT_TRUE(allocate(from) && allocate(to)) << last_system_error_text();
  ASSERT_TRUE(sb_vector.fms_create(&from.access, &from.stream)) << last_system_error_text();
  SqlTable& old_table = *sb_table_of(&from.file);
  const Record row = record(RecordValues{});
  uint32_t status = 0;
  ASSERT_TRUE(sb_insert_row(old_table, row.data(), status));

  ASSERT_TRUE(sb_vector.fms_rename(&to.file, &from.file, 0)) << last_system_error_text();
  EXPECT_FALSE(sb_vector.fms_exists(&from.access, &from.stream));
  ASSERT_TRUE(sb_vector.fms_exists(&to.access, &to.stream));
  SqlTable& new_table = *sb_table_of(&to.file);
  new_table.fields = fields;
  ASSERT_TRUE(sb_map_fields(new_table, status));
  EXPECT_EQ(rows(new_table), std::vector<Record>{row});
  // The unique index came along: a second row of that key is refused.
  EXPECT_FALSE(sb_insert_row(new_table, row.data(), status));
  // The old index names are free: the old table can be made again, indexes
  // and all.
  ASSERT_TRUE(sb_vector.fms_create(&from.access, &from.stream)) << last_system_error_text();
  EXPECT_EQ(from.access.status, 0u);
  // Onto a table that exists, and from one that does not.
  EXPECT_FALSE(sb_vector.fms_rename(&to.file, &from.file, 0));
  EXPECT_EQ(to.file.status, 200160u);
  ASSERT_TRUE(sb_vector.fms_scratch(&from.access, &from.stream));
  EXPECT_FALSE(sb_vector.fms_rename(&to.file, &from.file, 0));
  EXPECT_EQ(from.file.status, 200340u);
}

TEST_P(SqlDriverTest, UnreachableServerOrUnknownSourceIsAnError) {
  for (const std::string& dsn : {backend->unreachable_dsn(), std::string("no_such_source")}) {
    group("dsn=" + dsn + ":" + login());
    FileOfTable f(dsn == backend->unreachable_dsn() ? "FAR" : "UNKNOWN");
    ASSERT_TRUE(allocate(f)) << "the allocation does not connect";
    EXPECT_FALSE(sb_vector.fms_create(&f.access, &f.stream)) << dsn;
    EXPECT_EQ(f.access.status, 200650u);
    EXPECT_EQ(last_system_error_text().rfind("Unable to connect to data source " + dsn, 0), 0u)
        << dsn << ": " << last_system_error_text();
    EXPECT_EQ(last_system_error_text().find(backend->password().empty() ? "\x01" : backend->password()),
              std::string::npos);
  }
}

TEST_P(SqlDriverTest, StatementsAreReusedAndConnectionsEndAndComeBack) {
  SqlDataSource* source = sb_data_source(SqlLogin{backend->dsn(), backend->user(), backend->password()});
  SqlStatement* first = nullptr;
  ASSERT_TRUE(sb_need_stmt(first, source, __LINE__)) << last_system_error_text();
  EXPECT_FALSE(source->types.empty()) << "the catalogue comes with the first statement";
  SqlStatement* same_slot = first;
  EXPECT_TRUE(sb_need_stmt(same_slot, source, __LINE__));
  EXPECT_EQ(same_slot, first) << "a filled slot is kept";
  sb_free_stmt(first, __LINE__);
  SqlStatement* again = nullptr;
  ASSERT_TRUE(sb_need_stmt(again, source, __LINE__));
  EXPECT_EQ(again, first) << "a statement given back is reused";
  SqlStatement* second = nullptr;
  ASSERT_TRUE(sb_need_stmt(second, source, __LINE__));
  EXPECT_NE(second, first);
  EXPECT_TRUE(sb_exec(again, "select 1"));
  sb_disconnect_all();
  source = sb_data_source(SqlLogin{backend->dsn(), backend->user(), backend->password()});
  SqlStatement* after = nullptr;
  ASSERT_TRUE(sb_need_stmt(after, source, __LINE__)) << last_system_error_text();
  EXPECT_TRUE(sb_exec(after, "select 1"));
}

// "$pwd($uname)" logs in with the session user's server password from the
// file VORN_SQL_PASSWORDS names; without that file it gives nothing and the
// server refuses the login.
TEST_P(SqlDriverTest, PwdGivesTheServerPasswordOfTheSessionUser) {
  if (backend->user().empty()) GTEST_SKIP() << "the back end takes no login";
  const std::string file = backend->directory() + "/server-passwords";
  std::ofstream(file) << "# server passwords\nsomeone_else:wrong\n" << effective_user_name() << ":"
                      << backend->password() << "\n";
  group("dsn=" + backend->dsn() + ":terminator=|:login_name=" + backend->user() + "|login_pwd=$pwd($uname)|");
  // The setting goes with the test, however it ends.
  struct NoPasswordFile {
    NoPasswordFile() { clear(); }
    ~NoPasswordFile() { clear(); }
    static void clear() {
      unsetenv("VORN_SQL_PASSWORDS");
      env_reread();
    }
  } no_password_file;
  FileOfTable refused("REFUSED");
  ASSERT_TRUE(allocate(refused)) << last_system_error_text();
  EXPECT_FALSE(sb_vector.fms_create(&refused.access, &refused.stream)) << "no password file, no password";
  EXPECT_EQ(refused.access.status, 200650u);
  setenv("VORN_SQL_PASSWORDS", file.c_str(), 1);
  env_reread();
  FileOfTable logged_in("LOGGEDIN");
  ASSERT_TRUE(allocate(logged_in)) << last_system_error_text();
  EXPECT_TRUE(sb_vector.fms_create(&logged_in.access, &logged_in.stream)) << last_system_error_text();
  for (FileOfTable* f : {&refused, &logged_in}) sb_free_id(&f->physical);
}

// The values the server holds for this session's settings, one per name, as
// text; empty when they could not be read.
std::vector<std::string> session_settings(SqlStatement* statement, const std::vector<std::string>& names) {
  std::string text = "select ";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", current_setting('" : "current_setting('") + names[i] + "')";
  std::vector<std::array<char, 32>> values(names.size());
  std::vector<int64_t> lengths(names.size());
  if (!sb_exec(statement, text)) return {};
  for (size_t i = 0; i < names.size(); ++i)
    if (!sb_ok(odbc::bind_col(statement->handle, static_cast<uint16_t>(i + 1), odbc::kCChar, values[i].data(),
                              static_cast<int64_t>(values[i].size()), &lengths[i])))
      return {};
  if (!sb_fetch(statement)) return {};
  std::vector<std::string> out;
  for (const auto& value : values) out.emplace_back(value.data());
  sb_close_cursor(statement);
  return out;
}

// A host that dies while it holds records: the server gives its sessions up
// (and with them their transactions and row locks) within the stated bound,
// on the shared connection and on the connections that keep row locks. The
// data source is reached over TCP on 127.0.0.1, where the values take
// effect (over a local socket the server shows 0 for them).
TEST_P(SqlDriverTest, EveryConnectionBoundsHowLongADeadHostKeepsItsLocks) {
  if (std::string(GetParam()) != "postgres") GTEST_SKIP() << "the bound is asked of PostgreSQL servers";
  static_assert(kDeadPeerBoundSeconds == 25);
  const std::vector<std::string> names{"tcp_keepalives_idle", "tcp_keepalives_interval", "tcp_keepalives_count",
                                       "tcp_user_timeout"};
  // current_setting gives seconds and milliseconds without their unit.
  const std::vector<std::string> expected{"10", "5", "3", "25000"};
  SqlDataSource* source = sb_data_source(SqlLogin{backend->dsn(), backend->user(), backend->password()});
  SqlStatement* shared = nullptr;
  ASSERT_TRUE(sb_need_stmt(shared, source, __LINE__)) << last_system_error_text();
  EXPECT_EQ(session_settings(shared, names), expected) << "the shared connection";
  sb_free_stmt(shared, __LINE__);
  SqlStatement* lock_keeper = sb_private_stmt(source);
  ASSERT_NE(lock_keeper, nullptr) << last_system_error_text();
  EXPECT_EQ(session_settings(lock_keeper, names), expected) << "a connection that keeps row locks";
  // The values are the session's: a transaction rolled back keeps them.
  ASSERT_TRUE(sb_end_transaction(lock_keeper, false));
  EXPECT_EQ(session_settings(lock_keeper, names), expected) << "after a roll-back";
  sb_free_private_stmt(lock_keeper);
}

// Statements reach the command log; the password never does.
TEST_P(SqlDriverTest, TheCommandLogHoldsStatementsButNoPassword) {
  const std::string log = backend->directory() + "/commands.log";
  setenv("VORN_SQL_CMD", log.c_str(), 1);
  sb_init();
  FileOfTable f("LOGGED");
  ASSERT_TRUE(allocate(f)) << last_system_error_text();
  ASSERT_TRUE(sb_vector.fms_create(&f.access, &f.stream)) << last_system_error_text();
  const Record row = record(RecordValues{});
  uint32_t status = 0;
  ASSERT_TRUE(sb_insert_row(*sb_table_of(&f.file), row.data(), status));
  sb_shutdown();
  unsetenv("VORN_SQL_CMD");
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_NE(text.str().find("create table \"logged\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("insert into \"logged\""), std::string::npos);
  EXPECT_NE(text.str().find("fld_map: "), std::string::npos);
  if (!backend->password().empty()) {
    EXPECT_NE(text.str().find("PWD=********"), std::string::npos);
    EXPECT_EQ(text.str().find(backend->password()), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlDriverTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// The driver manager itself: a library that is not there, one without the
// entry points, then the real one.
TEST(SqlDriverManager, LoadFailuresNameTheirReasonAndTheNextTryLoads) {
  // The driver manager stays loaded for the life of the process: after
  // another test of this run loaded it, the test runs alone in a process of
  // its own.
  if (odbc::loaded()) {
    const ProgramRun alone = run_program(std::filesystem::read_symlink("/proc/self/exe").string(),
                                         "--gtest_filter=SqlDriverManager.LoadFailuresNameTheirReasonAndTheNextTryLoads");
    EXPECT_EQ(alone.status, 0) << alone.out << alone.err;
    return;
  }
  fresh_engine();
  uint32_t status = 0;
  setenv("VORN_ODBC_LIB", "/nonexistent/libodbc.so.2", 1);
  EXPECT_FALSE(sb_load_odbc(status));
  EXPECT_EQ(status, 200650u);
  EXPECT_EQ(last_system_error_text(), "Unable to load the ODBC driver manager /nonexistent/libodbc.so.2");
  setenv("VORN_ODBC_LIB", "libc.so.6", 1);
  status = 0;
  EXPECT_FALSE(sb_load_odbc(status));
  EXPECT_EQ(status, 200650u);
  EXPECT_EQ(last_system_error_text(), "Unable to find address of SQLError function");
  unsetenv("VORN_ODBC_LIB");
  EXPECT_TRUE(sb_load_odbc(status)) << last_system_error_text();
}

}  // namespace
}  // namespace vorn::test
