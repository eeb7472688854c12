// The SQL driver's record slots on both back ends: the record-operation
// table that native files answer, holds shared and refused within one
// process, rows deleted behind a hold, and holds between processes.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "core/bytes.h"
#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "platform/environment.h"
#include "sql/sql_driver.h"
#include "sql/sql_log.h"
#include "sql/sql_streams.h"
#include "sql/sql_stream_fixture.h"
#include "support/fork_child.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

class SqlStreams : public SqlStreamTest {
 protected:
  // A keyed read of area + code (8 characters) with the mode given.
  static bool read(arb* a, const char* key, uint16_t mode) {
    a->key = reinterpret_cast<uint8_t*>(const_cast<char*>(key));
    a->key_length = 8;
    a->key_number = 0;
    a->mode = static_cast<uint16_t>(mode | kKeyFromBuffer | kKeyEqual);
    return sb_vector.fms_read(a, a->owner->current);
  }
  static bool store(arb* a, const std::string& fields, StreamOperation slot) {
    const std::vector<uint8_t> r = op_record(fields);
    std::memcpy(a->record, r.data(), r.size());
    a->record_length = kOpRecordLength;
    a->mode = 0;
    return slot(a, a->owner->current);
  }
  static bool write(arb* a, const std::string& fields) { return store(a, fields, sb_vector.fms_write); }
  static bool rewrite(arb* a, const std::string& fields) { return store(a, fields, sb_vector.fms_rewrite); }
  static bool erase(arb* a) {
    a->mode = 0;
    return sb_vector.fms_del(a, a->owner->current);
  }
  static std::string note(const arb* a) {
    std::string n(reinterpret_cast<const char*>(a->record) + 12, 20);
    return n.substr(0, n.find_last_not_of(' ') + 1);
  }
  // One statement on the table's data source, outside the driver's streams.
  bool run(SqlOpFile& f, const std::string& text, uint32_t& status) {
    SqlTable& t = *f.table();
    SqlStatement* statement = nullptr;
    EXPECT_TRUE(sb_need_stmt(statement, t.source, __LINE__));
    const bool ok = sb_exec(statement, text);
    status = ok ? 0 : sb_error(statement);
    sb_free_stmt(statement, __LINE__);
    return ok;
  }
};

TEST_P(SqlStreams, AnswerTheRecordOperationTableLikeANativeFile) {
  SqlOpFile& f = open_file();
  run_record_op_table(f);
}

TEST_P(SqlStreams, AStreamThatRefusesHeldRowsLeavesTheHoldWhereItIs) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  ASSERT_TRUE(write(a, "K   |1   |1|first"));
  ASSERT_TRUE(read(a, "K   1   ", kHold));
  EXPECT_FALSE(read(b, "K   1   ", kHold | kRefuseHeld));
  EXPECT_EQ(b->status, kFmHeldByOther);
  EXPECT_FALSE(rewrite(b, "K   |1   |1|by b"));
  EXPECT_EQ(b->status, kFmNotHeld);
  ASSERT_TRUE(rewrite(a, "K   |1   |1|by a"));
  // Released, the row can be held again by either.
  ASSERT_TRUE(read(b, "K   1   ", kHold | kRefuseHeld));
  EXPECT_EQ(note(b), "by a");
  ASSERT_TRUE(sb_vector.fms_release(b, b->owner->current));
  ASSERT_TRUE(read(a, "K   1   ", kHold | kRefuseHeld));
}

// A rewrite or delete that meets no row is not a success. Another stream of
// the process may delete a row both hold; another connection may delete it
// only where the server gives no row locks.
TEST_P(SqlStreams, ARowDeletedBehindAHoldGives200450) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  ASSERT_TRUE(write(a, "X   |1   |1|x"));
  ASSERT_TRUE(write(a, "Y   |1   |1|y"));
  ASSERT_TRUE(read(a, "X   1   ", kHold));
  ASSERT_TRUE(read(b, "X   1   ", kHold));
  ASSERT_TRUE(erase(b));
  EXPECT_FALSE(rewrite(a, "X   |1   |1|lost"));
  EXPECT_EQ(a->status, kFmKeyNotFound);
  EXPECT_FALSE(read(a, "X   1   ", 0));

  ASSERT_TRUE(read(a, "Y   1   ", kHold));
  const bool server_locks = std::string(GetParam()) == "postgres";
  uint32_t status = 0;
  if (server_locks) ASSERT_TRUE(run(f, "set lock_timeout = 200", status));
  const std::string del = "delete from " + sql_quote(f.table()->table_name) + " where \"area\" = 'Y'";
  EXPECT_EQ(run(f, del, status), !server_locks) << last_system_error_text();
  if (server_locks) {
    EXPECT_EQ(status, kFmLocked) << "the held row cannot be deleted meanwhile";
    ASSERT_TRUE(rewrite(a, "Y   |1   |1|kept"));
    ASSERT_TRUE(read(b, "Y   1   ", 0));
    EXPECT_EQ(note(b), "kept");
  } else {
    EXPECT_FALSE(rewrite(a, "Y   |1   |1|lost"));
    EXPECT_EQ(a->status, kFmKeyNotFound);
  }
}

// A change the server refuses inside a row lock's transaction ends that
// transaction whole: the row stays as it was held and is free again, and
// the lock's connection serves the next holds and rewrites.
TEST_P(SqlStreams, AChangeTheServerRefusesLeavesTheRowAsItWasAndTheNextHoldsWork) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  ASSERT_TRUE(write(a, "X   |1   |1|first"));
  ASSERT_TRUE(write(a, "X   |2   |1|second"));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(read(a, "X   1   ", kHold)) << round;
    EXPECT_FALSE(rewrite(a, "X   |2   |1|clash")) << "the key of another row";
    EXPECT_EQ(a->status, kFmDuplicateKey) << round << " " << last_system_error_text();
  }
  ASSERT_TRUE(read(b, "X   1   ", kHold)) << last_system_error_text();
  EXPECT_EQ(note(b), "first");
  ASSERT_TRUE(rewrite(b, "X   |1   |1|first again")) << last_system_error_text();
  ASSERT_TRUE(read(a, "X   2   ", kHold)) << last_system_error_text();
  ASSERT_TRUE(rewrite(a, "X   |2   |1|second again")) << last_system_error_text();
  ASSERT_TRUE(read(a, "X   1   ", 0));
  EXPECT_EQ(note(a), "first again");
  ASSERT_TRUE(read(a, "X   2   ", 0));
  EXPECT_EQ(note(a), "second again");
}

// In locate mode the record read is the driver's own row; a rewrite
// through it stores what the caller changed there.
TEST_P(SqlStreams, ARowReadInLocateModeIsRewrittenAsTheCallerChangedIt) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  uint8_t* own = a->record;
  ASSERT_TRUE(write(a, "X   |1   |1|x"));
  ASSERT_TRUE(read(a, "X   1   ", kHold | kLocate));
  std::memcpy(a->record + 12, "changed in place    ", 20);
  a->record_length = kOpRecordLength;
  a->mode = 0;
  EXPECT_TRUE(sb_vector.fms_rewrite(a, a->owner->current));
  a->record = own;
  ASSERT_TRUE(read(b, "X   1   ", 0));
  EXPECT_EQ(note(b), "changed in place");
}

// A read-next that could not hold its row stays on it: the next read-next
// tries that row again (taking the hold over), unless it skips held rows.
TEST_P(SqlStreams, AReadNextThatCouldNotHoldTriesTheRowAgain) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  for (const char* r : {"K   |1   |1|k1", "K   |2   |1|k2", "K   |3   |1|k3"}) ASSERT_TRUE(write(a, r));
  ASSERT_TRUE(read(a, "K   2   ", kHold));
  auto next = [&](uint16_t mode) {
    b->mode = mode;
    return sb_vector.fms_rdnxt(b, b->owner->current) ? std::string(reinterpret_cast<char*>(b->record), 8)
                                                     : "#" + std::to_string(b->status);
  };
  b->mode = kFirst;
  b->key_number = 0;
  ASSERT_TRUE(sb_vector.fms_start(b, b->owner->current));
  // The code part is descending: K 3, K 2, K 1.
  EXPECT_EQ(next(kHold | kRefuseHeld), "K   3   ");
  EXPECT_EQ(next(kHold | kRefuseHeld), "#200520");
  EXPECT_EQ(next(kHold), "K   2   ");
  EXPECT_EQ(next(kHold | kRefuseHeld), "K   1   ");
  ASSERT_TRUE(read(b, "K   3   ", 0));
  EXPECT_EQ(next(kHold | kRefuseHeld), "#200520");
  EXPECT_EQ(next(kHold | kRefuseHeld | kSkipHeld), "K   1   ");
}

// Scans are fetched in blocks of rows. Every row comes once, in key order
// (key 1 has duplicates: they come in primary-key order), across windows
// and blocks, and the end of the rows is 200360 as before; a change made
// through another stream in the middle of a block is seen by the rows read
// after it: the rest of the block is not served stale.
TEST_P(SqlStreams, ScansInBlocksGiveEveryRowOnceInKeyOrderAndSeeChangesMadeMeanwhile) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  constexpr int kRows = 300;  // past the first windows (16, 64, 256 rows) and a block of 128
  std::map<std::string, std::string> rows;  // code -> "grp|note"
  for (int i = 0; i < kRows; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "%03d ", i);
    const std::string grp = std::to_string(i % 3), note = "n" + std::to_string(i);
    ASSERT_TRUE(write(a, std::string("S   |") + code + "|" + grp + "|" + note)) << last_system_error_text();
    rows[code] = grp + "|" + note;
  }
  auto code_of = [](const arb* r) { return std::string(reinterpret_cast<const char*>(r->record) + 4, 4); };
  auto row_of = [&](const arb* r) { return code_of(r) + "|" + std::to_string(get_u32(r->record, 8)) + "|" + note(r); };
  // Reads a's stream to its end; after reading `at` rows, change() runs.
  auto scan = [&](uint8_t key, int at, const std::function<void()>& change) {
    std::vector<std::string> seen;
    a->mode = kFirst;
    a->key_number = key;
    EXPECT_TRUE(sb_vector.fms_start(a, a->owner->current));
    for (a->mode = 0; sb_vector.fms_rdnxt(a, a->owner->current); a->mode = 0) {
      seen.push_back(row_of(a));
      if (static_cast<int>(seen.size()) == at) change();
    }
    EXPECT_EQ(a->status, kFmNotFound) << "the end of the rows";
    a->mode = 0;
    EXPECT_FALSE(sb_vector.fms_rdnxt(a, a->owner->current));
    EXPECT_EQ(a->status, kFmNotPositioned);
    return seen;
  };
  // Key 0: area, then code descending. Key 1: grp, then the primary key.
  auto expected = [&](uint8_t key) {
    std::vector<std::string> out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) out.push_back(it->first + "|" + it->second);
    if (key == 1)
      std::stable_sort(out.begin(), out.end(), [](const std::string& x, const std::string& y) {
        return x.substr(5, x.find('|', 5) - 5) < y.substr(5, y.find('|', 5) - 5);
      });
    return out;
  };
  EXPECT_EQ(scan(0, -1, [] {}), expected(0));
  EXPECT_EQ(scan(1, -1, [] {}), expected(1));

  // Twenty rows into the second window (inside its block), at code 264:
  // rows ahead are deleted, added and rewritten through another stream.
  const auto change = [&] {
    ASSERT_TRUE(read(b, "S   250 ", kHold));
    ASSERT_TRUE(erase(b));
    rows.erase("250 ");
    ASSERT_TRUE(write(b, "S   |255a|1|added"));
    rows["255a"] = "1|added";
    ASSERT_TRUE(read(b, "S   240 ", kHold));
    ASSERT_TRUE(rewrite(b, "S   |240 |2|changed"));
    rows["240 "] = "2|changed";
  };
  const std::vector<std::string> before_change = expected(0);
  std::vector<std::string> want(before_change.begin(), before_change.begin() + 36);
  const int at = 36;  // 16 of the first window, 20 of the second
  const std::vector<std::string> got = scan(0, at, change);
  const std::vector<std::string> after = expected(0);
  want.insert(want.end(), after.begin() + at, after.end());
  EXPECT_EQ(got, want);
}

// The statement texts the driver ran on one statement, from the command
// log that VORN_SQL_CMD names while the guard lives.
class CommandLog {
 public:
  explicit CommandLog(std::string path) : path_(std::move(path)) {
    setenv("VORN_SQL_CMD", path_.c_str(), 1);
    env_reread();
    sb_open_logs();
  }
  ~CommandLog() {
    unsetenv("VORN_SQL_CMD");
    env_reread();
    sb_open_logs();
  }
  std::vector<std::string> on(const void* statement) const {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%p - ", statement);
    std::vector<std::string> out;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(std::strlen(prefix)));
    return out;
  }

 private:
  std::string path_;
};

// A read-and-rewrite pass (read next with a hold, rewrite) visits every row
// once and selects again only when its window is used up: its own rewrites
// and the delete of the row it stands on keep the window. A change through
// another stream still ends it, and the pass sees that change.
TEST_P(SqlStreams, AReadAndRewritePassSelectsOnlyWhenItsWindowIsUsedUp) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  constexpr int kRows = 300;
  for (int i = 0; i < kRows; ++i) {
    char fields[40];
    std::snprintf(fields, sizeof fields, "P   |%03d |%d|n%d", i, i % 3, i);
    ASSERT_TRUE(write(a, fields)) << last_system_error_text();
  }
  const CommandLog log(backend->directory() + "/pass.log");
  auto code_of = [](const arb* r) { return std::string(reinterpret_cast<const char*>(r->record) + 4, 4); };
  a->mode = kFirst;
  a->key_number = 0;
  ASSERT_TRUE(sb_vector.fms_start(a, a->owner->current));
  std::vector<std::string> seen;
  std::string note_of_050;
  for (a->mode = kHold; sb_vector.fms_rdnxt(a, a->owner->current); a->mode = kHold) {
    const std::string code = code_of(a);
    seen.push_back(code);
    if (code == "050 ") note_of_050 = note(a);
    if (code == "150 ") {
      ASSERT_TRUE(erase(a)) << last_system_error_text();
      continue;
    }
    ASSERT_TRUE(rewrite(a, "P   |" + code + "|" + std::to_string(std::stoi(code) % 3) + "|r" + code))
        << code << " " << last_system_error_text();
    if (seen.size() == 100) {
      // Another stream changes a row the pass has still to come to.
      ASSERT_TRUE(read(b, "P   050 ", kHold));
      ASSERT_TRUE(rewrite(b, "P   |050 |2|by b"));
    }
  }
  EXPECT_EQ(a->status, kFmNotFound);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "%03d ", kRows - 1 - i);  // key 0 orders the code descending
    ASSERT_EQ(seen[static_cast<size_t>(i)], code) << "every row once, in key order";
  }
  EXPECT_EQ(note_of_050, "by b");
  // The windows of the pass: 16, 64 and 256 rows, then, after the other
  // stream's change at row 100, one more from there to the end.
  const SqlStream* stream = static_cast<const SqlStream*>(a->owner->current->driver_block);
  std::vector<std::string> windows;
  for (const std::string& text : log.on(stream->cursor))
    if (text.find(" order by ") != std::string::npos) windows.push_back(text.substr(text.rfind("limit ")));
  EXPECT_EQ(windows, (std::vector<std::string>{"limit 16 ", "limit 64 ", "limit 256 ", "limit 1024 "}));
  // Every row was rewritten once, the one deleted is gone.
  a->mode = kFirst;
  ASSERT_TRUE(sb_vector.fms_start(a, a->owner->current));
  int rows = 0;
  for (a->mode = 0; sb_vector.fms_rdnxt(a, a->owner->current); a->mode = 0, ++rows)
    EXPECT_EQ(note(a), "r" + code_of(a).substr(0, 3));
  EXPECT_EQ(rows, kRows - 1);
}

// Statements stay prepared from one call to the next; a table dropped and
// made again with other columns is read and written with its new ones,
// not through a statement prepared for the old table.
TEST_P(SqlStreams, ATableMadeAgainWithOtherColumnsIsUsedWithThem) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  ASSERT_TRUE(write(a, "K   |1   |1|old layout"));
  ASSERT_TRUE(read(a, "K   1   ", kHold));
  ASSERT_TRUE(rewrite(a, "K   |1   |1|old layout again"));
  a->mode = kCloseAll | kRemoveFile;
  ASSERT_TRUE(sb_vector.fms_close(a, a->owner->current));
  // The note becomes two fields of ten bytes: a fifth column.
  sql_field_source.read = [](const lfb*, std::vector<SqlField>& out) {
    out = op_fields();
    out[3].length = 10;
    out.push_back(out[3]);
    out[4].name = "MORE";
    out[4].offset = 22;
    return true;
  };
  ASSERT_TRUE(sb_vector.fms_create(a, a->owner->current)) << a->status << " " << last_system_error_text();
  ASSERT_TRUE(sb_vector.fms_open(a, a->owner->current)) << a->status << " " << last_system_error_text();
  ASSERT_TRUE(write(a, "K   |1   |1|0123456789abcdefghij")) << last_system_error_text();
  ASSERT_TRUE(read(a, "K   1   ", kHold)) << last_system_error_text();
  EXPECT_EQ(note(a), "0123456789abcdefghij");
  ASSERT_TRUE(rewrite(a, "K   |1   |1|ABCDEFGHIJklmnopqrst")) << last_system_error_text();
  ASSERT_TRUE(read(a, "K   1   ", 0));
  EXPECT_EQ(note(a), "ABCDEFGHIJklmnopqrst");
}

TEST_P(SqlStreams, ClosingEveryStreamEndsHoldsAndPositionsAndCanDropTheTable) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  arb* b = f.new_stream();
  ASSERT_TRUE(write(a, "K   |1   |1|k1"));
  ASSERT_TRUE(write(a, "K   |2   |1|k2"));
  ASSERT_TRUE(read(b, "K   2   ", 0));
  ASSERT_TRUE(read(a, "K   2   ", kHold));
  a->mode = kCloseAll;
  ASSERT_TRUE(sb_vector.fms_close(a, a->owner->current));
  EXPECT_EQ(f.physical.opened, 0);
  a->mode = 0;
  EXPECT_FALSE(sb_vector.fms_rdnxt(b, b->owner->current));
  EXPECT_EQ(b->status, kFmNotPositioned);
  ASSERT_TRUE(sb_vector.fms_open(a, a->owner->current));
  EXPECT_TRUE(read(b, "K   2   ", kHold | kRefuseHeld)) << "the close ended a's hold";
  EXPECT_FALSE(rewrite(a, "K   |2   |1|after close"));
  EXPECT_EQ(a->status, kFmNotHeld);
  ASSERT_TRUE(rewrite(b, "K   |2   |1|by b"));
  a->mode = kCloseAll | kRemoveFile;
  ASSERT_TRUE(sb_vector.fms_close(a, a->owner->current));
  EXPECT_FALSE(sb_vector.fms_exists(a, a->owner->current));
  EXPECT_EQ(a->status, kFmFileNotFound);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlStreams, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// ---- two engine processes on one table

// A child process whose connections are its own: the parent's stay the
// parent's.
int fork_engine(const std::function<int()>& body) {
  return fork_child([&] {
    sb_forget_after_fork();
    return body();
  });
}

using SqlProcesses = SqlStreams;
using SqlServerLocks = SqlStreams;

// Only a server with row locks keeps a held row from other processes.
TEST_P(SqlServerLocks, AHoldOfAnotherProcessIsWaitedForThenGivesTheLockStatus) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  ASSERT_TRUE(write(a, "C   |N   |0|counter"));
  ASSERT_TRUE(read(a, "C   N   ", kHold));
  Channel done;
  const std::string root = backend->directory();
  const int child = fork_engine([&] {
    SqlOpFile other("OPTABLE", directory_, settings_, root);
    arb* c = other.new_stream();
    int failures = 0;
    // A read without a hold does not wait.
    if (!read(c, "C   N   ", 0)) failures |= 1;
    // Half a second of waiting, then the lock status; no waiting at all
    // gives it at once.
    c->lock_wait = 50;
    if (read(c, "C   N   ", kHold) || c->status != kFmLocked) failures |= 2;
    c->lock_wait = 0;
    if (read(c, "C   N   ", kHold) || c->status != kFmLocked) failures |= 4;
    done.send('!');
    return failures;
  });
  ASSERT_EQ(done.receive(), '!');
  EXPECT_EQ(wait_child(child), 0);
  ASSERT_TRUE(rewrite(a, "C   |N   |1|counter"));
}

// A rewrite is done only when its commit is: one the server refuses at the
// commit (a unique key checked there) fails and the row stays as it was.
TEST_P(SqlServerLocks, ARewriteWhoseCommitTheServerRefusesFailsAndChangesNothing) {
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  ASSERT_TRUE(write(a, "X   |1   |1|first"));
  ASSERT_TRUE(write(a, "X   |2   |1|second"));
  uint32_t status = 0;
  ASSERT_TRUE(run(f,
                  "alter table " + sql_quote(f.table()->table_name) +
                      " add constraint note_once unique (\"note\") deferrable initially deferred",
                  status))
      << last_system_error_text();
  ASSERT_TRUE(read(a, "X   1   ", kHold));
  EXPECT_FALSE(rewrite(a, "X   |1   |1|second"));
  EXPECT_EQ(a->status, kFmDuplicateKey) << last_system_error_text();
  ASSERT_TRUE(read(a, "X   1   ", kHold));
  EXPECT_EQ(note(a), "first");
  ASSERT_TRUE(rewrite(a, "X   |1   |1|third")) << last_system_error_text();
  ASSERT_TRUE(read(a, "X   1   ", 0));
  EXPECT_EQ(note(a), "third");
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlServerLocks, ::testing::Values("postgres"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(SqlProcesses, NoIncrementIsLostWhenTwoProcessesCountOnOneRow) {
  // SQLite makes the losers of each race wait in its busy handler: fewer
  // rounds there show the same.
  const int kIncrements = std::string(GetParam()) == "postgres" ? 1000 : 250;
  SqlOpFile& f = open_file();
  arb* a = f.new_stream();
  ASSERT_TRUE(write(a, "C   |N   |0|counter"));
  const std::string root = backend->directory();
  auto count = [&] {
    SqlOpFile other("OPTABLE", directory_, settings_, root);
    arb* c = other.new_stream();
    for (int done = 0; done < kIncrements;) {
      if (!read(c, "C   N   ", kHold)) return 1;
      put_u32(c->record, 8, get_u32(c->record, 8) + 1);
      const std::vector<uint8_t> changed(c->record, c->record + kOpRecordLength);
      c->mode = 0;
      if (sb_vector.fms_rewrite(c, c->owner->current)) {
        ++done;
        continue;
      }
      // Without server row locks a row changed since the hold is refused,
      // never overwritten: read it again and count again.
      if (c->status != kFmLocked || sb_table_of(&other.file)->source->dbms == "PostgreSQL") return 2;
    }
    return 0;
  };
  const int first = fork_engine(count);
  const int second = fork_engine(count);
  EXPECT_EQ(wait_child(first), 0);
  EXPECT_EQ(wait_child(second), 0);
  ASSERT_TRUE(read(a, "C   N   ", 0));
  EXPECT_EQ(get_u32(a->record, 8), 2u * static_cast<uint32_t>(kIncrements));
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlProcesses, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
