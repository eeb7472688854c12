// Moves between file fields and fields of other kinds, and files handed to
// RUN and CALL, through the real program on a root seeded from the fixture
// sources of runtime-first and field-moves (tests/fixtures): MOVES writes
// two records of the native file DATED, the first with every source of a
// move at its null value (a blank day, the amount -1), the second with
// values and a DATE ADD over the end of 2099; FILE ARGS copies DATED's data
// part by RUN "cp $1.dat $2" and gives its path to a library routine by
// CALL. DATED is
// read back with vorn -e. On a root seeded with field-moves-sql too, DATED of
// database RTQ is a table of SQLite's ODBC driver through unixODBC, and
// MOVES writes the same values there (read back with the sqlite3 shell).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class FieldMovesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "field-moves"}, error)) << error;
  }

  test::ProgramRun vorn(const std::string& env, const std::string& process) {
    return test::run_program("env", "VORN_TERMINAL=headless VORNPATH='" + root + "' " + env + " '" + VORN_BINARY +
                                        "' -a=RTA -d=RTA -t=SU -p='" + process + "'");
  }

  // DATED's records as vorn -e unloads them, each with its line end.
  std::string unloaded_dated() {
    const std::string flat = scratch.path() + "/flat";
    fs::create_directories(flat);
    const test::ProgramRun unload =
        test::run_program("env", "VORN_FLAT_DIR='" + flat + "' '" + VORN_BINARY + "' -e='" + dated + "'");
    EXPECT_EQ(unload.status, 0) << unload.err;
    EXPECT_NE(unload.out.find("DATED - 2 records"), std::string::npos) << unload.out;
    return test::file_text(flat + "/DATED");
  }

  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
  const std::string dated = root + "/RTA/RTA/Data/DATED";
};

std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// DT NO (binary 4), DT DAY (CCYYMMDD), DT TEXT (20), DT AMOUNT (packed 4),
// DT COUNT (binary 4), DT NOTE (20), the line end.
std::string dated_record(char no, const std::string& day, const std::string& text, const std::string& amount,
                         const std::string& count, const std::string& note) {
  return std::string(1, no) + std::string(3, '\0') + padded(day, 8) + padded(text, 20) + amount + count +
         padded(note, 20) + "\n";
}

// A source at its null value gives the destination's null value: the blank
// day a blank text (file into work field and work into file field), the
// packed amount -1 the binary count's -1. With values, the day moves as its
// standard text (the time elements it has not are dashes), the amount as
// its number, and one day after 30 December 2099 is 31 December 2099.
TEST_F(FieldMovesRun, MovesBetweenFileFieldsAndOtherKindsKeepNullValuesAndConvertValues) {
  const test::ProgramRun r = vorn("", "MOVES");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("null value names nothing"), std::string::npos) << r.err;
  const std::string minus_one("\xFF\xFF\xFF\xFF", 4);
  EXPECT_EQ(unloaded_dated(),
            dated_record(1, "", "", std::string("\x00\x00\x00\x1D", 4), minus_one, "") +
                dated_record(2, "20991231", "20991230--------", std::string("\x00\x01\x23\x4C", 4),
                             std::string("\xD2\x04\x00\x00", 4), "20991231--------"));
}

// RUN "cp $1.dat $2" with DATED passed as a file copies the open file's data
// part: $1 is its physical path (a native file's parts without their
// endings); a library routine called with DATED gets the same path.
TEST_F(FieldMovesRun, AFilePassedToRunAndToALibraryRoutineIsItsPath) {
  ASSERT_EQ(vorn("", "MOVES").status, 0);
  const std::string copy = scratch.path() + "/copy.dat", log = scratch.path() + "/call.log";
  const test::ProgramRun r = vorn("VT_COPY_TO='" + copy + "' VT_CALL_LOG='" + log + "' VT_CALL_ROUTINE='" +
                                      std::string(VORN_CALL_TARGET) + ",vt_log_path'",
                                  "FILE ARGS");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  ASSERT_TRUE(fs::exists(copy)) << r.err;
  EXPECT_EQ(test::file_text(copy), test::file_text(dated + ".dat"));
  EXPECT_EQ(test::file_text(log), dated + "\n");
}

class FieldMovesSqlRun : public ::testing::Test {
 protected:
  static constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

  void SetUp() override {
    if (access(kSqliteDriver, R_OK) != 0) GTEST_SKIP() << "SQLite ODBC driver not installed: " << kSqliteDriver;
    if (test::run_program("sqlite3", "-version").status != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
    std::string error;
    ASSERT_TRUE(test::seed_data_root_with(root, {"runtime-first", "field-moves", "field-moves-sql"}, error)) << error;
    // The data source the settings "DATED SQL" name, in this test's own ODBC
    // settings files.
    std::ofstream(odbc + "/odbcinst.ini") << "[VornSQLite]\nDriver=" << kSqliteDriver << "\n";
    std::ofstream(odbc + "/odbc.ini") << "[vorn_field_moves]\nDriver=VornSQLite\nDatabase=" << database << "\n";
  }

  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
  const std::string odbc = scratch.path();
  const std::string database = scratch.path() + "/moves.db";
};

// The same moves with DATED a table of SQLite: the null values and the
// values arrive as on the native file.
TEST_F(FieldMovesSqlRun, MovesBetweenFileFieldsAndOtherKindsOnAnSqlTable) {
  const test::ProgramRun r = test::run_program(
      "env", "VORN_TERMINAL=headless VORNPATH='" + root + "' ODBCSYSINI='" + odbc + "' ODBCINI='" + odbc +
                 "/odbc.ini' '" + VORN_BINARY + "' -a=RTA -d=RTQ -t=SU -p=MOVES");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("VORN Error Detected"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("null value names nothing"), std::string::npos) << r.err;
  // The table's columns: DT NO, DT DAY, DT TEXT, DT AMOUNT, DT COUNT, DT
  // NOTE; a field at its null value is an SQL null.
  const test::ProgramRun rows =
      test::run_program("sqlite3", "-nullvalue NULL '" + database + "' 'SELECT * FROM dated ORDER BY dt_no'");
  ASSERT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(rows.out,
            "1|NULL|NULL|NULL|NULL|NULL\n"
            "2|2099-12-31|20991230--------|1234.0|1234|20991231--------\n");
}

}  // namespace
}  // namespace vorn
