// Record calls on SQL files through the file manager's front, as every
// component of the engine makes them (fm_open, fm_create, fm_read, fm_rdnxt,
// fm_start, fm_write, fm_rewrite, fm_del, fm_release, fm_close): the file is
// an application file of a seeded data root whose directory entry asks for
// the SQL driver (sql/sql_seeded_root.h). The same calls on the same file
// kept natively answer the same; holds keep other processes from changing a
// held record (PostgreSQL: they wait, then get 200530; SQLite: a change of
// a record another process changed meanwhile gets 200530).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/native/native_driver.h"
#include "files/front/record_operations.h"
#include "files/status/sys_error_text.h"
#include "sql/sql_driver.h"
#include "sql/sql_seeded_root.h"
#include "support/fork_child.h"
#include "support/record_op_table.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// The record calls of the front in the shape of a driver vector, so that the
// record-operation table runs through the front.
fms_vector front_calls() {
  fms_vector v;
  v.fms_write = [](arb* a, STRM*) { return fm_write(a); };
  v.fms_read = [](arb* a, STRM*) { return fm_read(a); };
  v.fms_rdnxt = [](arb* a, STRM*) { return fm_rdnxt(a); };
  v.fms_start = [](arb* a, STRM*) { return fm_start(a); };
  v.fms_rewrite = [](arb* a, STRM*) { return fm_rewrite(a); };
  v.fms_del = [](arb* a, STRM*) { return fm_del(a); };
  v.fms_release = [](arb* a, STRM*) { return fm_release(a); };
  return v;
}

// OPTABLE of database db opened through the front, described with the
// record-operation table's keys; each access block is another open of it.
class FrontOpFile : public RecordOpFile {
 public:
  explicit FrontOpFile(const char* db) : db_(db) {
    kd_set_seg(segs_[0], 1, 0, 4, kSegChars, '+');
    kd_set_seg(segs_[1], 2, 4, 4, kSegChars, '-');
    kd_set_seg(segs_[2], 3, 8, 4, kSegBinary, '+');
    kd_init(keys_[0], 0, '+', 0, segs_, 2);
    kd_init(keys_[1], 1, '+', kKeyDup, segs_ + 2, 1);
  }
  arb* new_stream() override {
    fdb fd;
    fd_init(fd, kDiskFile, kOpRecordLength, 0, keys_, 2);
    fd_name_db(fd, db_, "TST", "01", "OPTABLE", kDirData);
    // Described by hand: no dictionary, so no stored structure to check.
    fd.stamp[0] = fd.stamp[1] = 1;
    constexpr uint32_t kOptions = fm_option::kNoStructChecks;
    const bool ok = streams_.empty() ? fm_create(fd, ctl.sys_level, 0, kOptions | fm_option::kKeepOpen, 15, 15)
                                     : fm_open(fd, ctl.sys_level, kOptions, 15, 15);
    EXPECT_TRUE(ok) << fd.status << " " << last_system_error_text();
    if (!ok) return nullptr;
    buffers_.emplace_back(kOpRecordLength);
    fd.arb->record = buffers_.back().data();
    fd.arb->buffer_size = kOpRecordLength;
    fd.arb->lock_wait = kWaitForever;
    streams_.push_back(fd.arb);
    return fd.arb;
  }
  const fms_vector& vector() const override { return calls_; }
  bool through_front() const override { return true; }
  bool sql() const { return !streams_.empty() && streams_[0]->owner->current->file->physical->vector == &sb_vector; }

 private:
  const char* db_;
  key_seg segs_[3];
  kdb keys_[2];
  fms_vector calls_ = front_calls();
  std::vector<arb*> streams_;
  std::vector<std::vector<uint8_t>> buffers_;
};

// Where ORDERS keeps the fields the tests look at.
struct OrdersLayout {
  uint16_t record_length = 0;
  uint16_t code = 0;
  uint16_t amount = 0;
};

// ORDERS opened through the front, with a record buffer of its own.
class Orders {
 public:
  Orders(const OrdersLayout& layout, arb* access) : a(access), layout_(layout), buffer_(layout.record_length) {
    if (!a) return;
    a->record = buffer_.data();
    a->buffer_size = static_cast<uint16_t>(buffer_.size());
    a->lock_wait = kWaitForever;
  }
  explicit operator bool() const { return a != nullptr; }

  // Each call's answer: the code of the record read, "ok", or "#status".
  std::string read(uint8_t key_number, const std::vector<uint8_t>& key, uint16_t mode) {
    a->key = const_cast<uint8_t*>(key.data());
    a->key_length = static_cast<uint16_t>(key.size());
    a->key_number = key_number;
    a->mode = static_cast<uint16_t>(mode | kKeyFromBuffer);
    const bool ok = fm_read(a);
    a->key = nullptr;
    return ok ? code() : status();
  }
  std::string read_code(const char* code, uint16_t mode = 0) { return read(0, code_key(code), mode | kKeyEqual); }
  std::string next(uint16_t mode = 0) {
    a->mode = mode;
    return fm_rdnxt(a) ? code() : status();
  }
  std::string start_first(uint8_t key_number) {
    a->key_number = key_number;
    a->mode = kFirst;
    return fm_start(a) ? "ok" : status();
  }
  // Every code that read-next gives from here to the end, then the status
  // that ended it.
  std::string rest(uint16_t mode = 0) {
    std::string all;
    for (std::string r = next(mode);; r = next(mode)) {
      all += r;
      if (r[0] == '#') return all;
      all += " ";
    }
  }
  std::string write(const std::vector<uint8_t>& record) { return store(record, fm_write); }
  std::string rewrite(const std::vector<uint8_t>& record) { return store(record, fm_rewrite); }
  std::string del() {
    a->mode = 0;
    return fm_del(a) ? "ok" : status();
  }
  std::string release() {
    a->mode = 0;
    return fm_release(a) ? "ok" : status();
  }
  std::vector<uint8_t> record() const { return buffer_; }
  int64_t amount() const { return static_cast<int64_t>(pd_to_int128(buffer_.data() + layout_.amount, 5)); }

  static std::vector<uint8_t> code_key(const char* code) {
    std::vector<uint8_t> key(6, ' ');
    std::memcpy(key.data(), code, std::strlen(code));
    return key;
  }
  static std::vector<uint8_t> qty_key(int32_t qty) {
    std::vector<uint8_t> key(4);
    put_u32(key.data(), 0, static_cast<uint32_t>(qty));
    return key;
  }

  arb* a;

 private:
  std::string code() const {
    std::string c(reinterpret_cast<const char*>(buffer_.data() + layout_.code), 6);
    return c.substr(0, c.find_last_not_of(' ') + 1);
  }
  std::string status() const { return "#" + std::to_string(a->status); }
  std::string store(const std::vector<uint8_t>& record, bool (*call)(arb*)) {
    std::memcpy(buffer_.data(), record.data(), record.size());
    a->record_length = static_cast<uint16_t>(record.size());
    a->mode = 0;
    return call(a) ? "ok" : status();
  }
  OrdersLayout layout_;
  std::vector<uint8_t> buffer_;
};

class SqlFront : public SqlSeededRoot {
 protected:
  // ORDERS of database db, created (kept open) or opened.
  Orders orders(const char* db = "DB1", bool create = false) {
    NativeDescription& d = descriptions_.emplace_back();
    EXPECT_TRUE(describe(d, db)) << d.fd.status;
    const bool ok = create ? fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)
                           : fm_open(d.fd, ctl.sys_level, 0, 15, 15);
    EXPECT_TRUE(ok) << db << ": " << d.fd.status << " " << last_system_error_text();
    return Orders(layout(), ok ? d.fd.arb : nullptr);
  }
  // An access block on the file of o, scoped to the codes that begin with
  // prefix.
  Orders scoped(Orders& o, const char* prefix) {
    arb* a = fm_attach_prefix(o.a, 0, reinterpret_cast<const uint8_t*>(prefix),
                              static_cast<uint16_t>(std::strlen(prefix)), ctl.sys_level);
    EXPECT_NE(a, nullptr) << o.a->status;
    return Orders(layout(), a);
  }
  OrdersLayout layout() const { return {record_length, at("ORDER CODE"), at("AMOUNT")}; }

  // One script of record calls on ORDERS of database db; each call's answer
  // on a line of its own. sql: whether the file is an SQL table.
  std::vector<std::string> exercise(const char* db, bool& sql);

  std::deque<NativeDescription> descriptions_;
};

// The answers of several calls on one line. The calls are made in the
// order given (the elements of a braced list are evaluated in order).
std::string line(std::initializer_list<std::string> answers) {
  std::string joined;
  for (const std::string& a : answers) joined += (joined.empty() ? "" : " ") + a;
  return joined;
}

std::vector<std::string> SqlFront::exercise(const char* db, bool& sql) {
  std::vector<std::string> said;
  Orders o = orders(db, true);
  if (!o) return {"not created"};
  sql = o.a->owner->current->file->physical->vector == &sb_vector;
  said.push_back(line({o.write(order("C-3", 5, 300, "20240103")), o.write(order("A-1", 7, 100, "20240101")),
                       o.write(order("B-2", 5, 200, "20240102")), o.write(order("D-4", 9, 400, "20240104")),
                       o.write(order("A-1", 1, 999, "20240101"))}));
  // In the order of each key; duplicates of a quantity in code order.
  said.push_back(line({o.start_first(0), o.rest()}));
  said.push_back(line({o.start_first(1), o.rest()}));
  // Keyed reads, and reading on from them.
  said.push_back(line({o.read_code("B-2"), o.next()}));
  said.push_back(line({o.read(0, Orders::code_key("B-9"), 0), o.next()}));
  said.push_back(o.read(0, Orders::code_key("B-2"), kGreater));
  said.push_back(o.read_code("B-9"));
  // Keys that end inside the code: the codes that begin with them.
  said.push_back(line({o.read(0, {'B'}, kKeyEqual), o.read(0, {'B'}, kGreater), o.read(0, {'B'}, 0),
                       o.read(0, {'B', '-', '2', ' '}, kKeyEqual), o.read(0, {'E'}, kKeyEqual)}));
  said.push_back(line({o.read(1, Orders::qty_key(5), kKeyEqual), o.rest()}));
  // Holds, rewrites, deletes.
  said.push_back(o.rewrite(order("C-3", 5, 301, "20240103")));
  said.push_back(line({o.read_code("B-2", kHold), o.rewrite(order("B-2", 5, 222, "20240102")),
                       o.rewrite(order("B-2", 5, 223, "20240102"))}));
  said.push_back(line({o.read_code("B-2"), std::to_string(o.amount())}));
  said.push_back(line({o.read_code("D-4", kHold), o.del(), o.read_code("D-4")}));
  said.push_back(line({o.read_code("A-1", kHold), o.release(), o.rewrite(order("A-1", 7, 111, "20240101"))}));
  said.push_back(
      line({o.start_first(0), o.next(kHold), o.rewrite(order("A-1", 8, 112, "20240101")), o.next()}));
  // An access block scoped to the codes beginning with "C".
  Orders c = scoped(o, "C");
  if (!c) return said;
  said.push_back(line({c.start_first(0), c.rest()}));
  said.push_back(c.read_code("A-1"));
  // Everything of the scope deleted, nothing else.
  c.a->mode = 0;
  said.push_back(fm_del_all(c.a) ? "ok" : "#" + std::to_string(c.a->status));
  said.push_back(line({o.start_first(1), o.rest()}));
  said.push_back(fm_detach(c.a) && fm_close(o.a, 0) ? "closed" : "not closed");
  Orders again = orders(db);
  if (!again) return said;
  said.push_back(line({again.start_first(0), again.rest()}));
  said.push_back(line({again.read_code("B-2"), std::to_string(again.amount())}));
  // A code of one letter is the only one that begins with it and a blank.
  said.push_back(line({again.write(order("B", 3, 1, "20240101")), again.read(0, {'B', ' '}, kKeyEqual),
                       again.next(), again.read(0, {'B', '-'}, kKeyEqual), again.read(0, {'B', ' '}, kGreater)}));
  // A rewrite that changes the primary key moves the record; one onto a
  // key that is taken is refused.
  said.push_back(line({again.read_code("B", kHold), again.rewrite(order("B-9", 3, 1, "20240101")),
                       again.read_code("B"), again.read_code("B-9", kHold),
                       again.rewrite(order("A-1", 3, 1, "20240101")), again.read_code("B-9")}));
  // Read in locate mode: the record is the driver's, changed where it lies.
  std::vector<uint8_t> key = Orders::code_key("A-1");
  again.a->key = key.data();
  again.a->key_length = 6;
  again.a->key_number = 0;
  again.a->mode = kKeyFromBuffer | kKeyEqual | kHold | kLocate;
  const bool located = fm_read(again.a);
  std::string in_place = located ? "located" : "#" + std::to_string(again.a->status);
  if (located) {
    uint8_t* record = again.a->record;
    pd_from_int128(record + at("AMOUNT"), 5, 777);
    again.a->mode = kLocate;
    in_place += fm_rewrite(again.a) ? " ok" : " #" + std::to_string(again.a->status);
  }
  Orders check = orders(db);
  said.push_back(line({in_place, check.read_code("A-1"), std::to_string(check.amount())}));
  // Scratched, the file is gone: it cannot be opened, and a create makes it
  // afresh, empty.
  NativeDescription gone;
  describe(gone, db);
  said.push_back(line({fm_close(check.a, 0) && fm_close(again.a, 0) ? "closed" : "not closed",
                       fm_scratch(gone.fd, 0) ? "scratched" : "#" + std::to_string(gone.fd.status)}));
  NativeDescription missing;
  describe(missing, db);
  said.push_back(fm_open(missing.fd, ctl.sys_level, 0, 15, 15) ? "opened" : "#" + std::to_string(missing.fd.status));
  Orders fresh = orders(db, true);
  if (fresh) said.push_back(line({fresh.start_first(0), fresh.rest()}));
  return said;
}

// An SQL file answers the record calls through the front as the same file
// kept natively does.
TEST_P(SqlFront, RecordCallsAnswerAsOnTheSameFileKeptNatively) {
  const std::vector<std::string> expected = {
      "ok ok ok ok #200170",
      "ok A-1 B-2 C-3 D-4 #200360",
      "ok B-2 C-3 A-1 D-4 #200360",
      "B-2 C-3",
      "C-3 D-4",
      "C-3",
      "#200450",
      "B-2 C-3 B-2 B-2 #200450",
      "B-2 C-3 A-1 D-4 #200360",
      "#200580",
      "B-2 ok #200580",
      "B-2 222",
      "D-4 ok #200450",
      "A-1 ok #200580",
      "ok A-1 ok B-2",
      "ok C-3 #200360",
      "#200450",
      "ok",
      "ok B-2 A-1 #200360",
      "closed",
      "ok A-1 B-2 #200360",
      "B-2 222",
      "ok B B-2 B-2 B-2",
      "B ok #200450 B-9 #200170 B-9",
      "located ok A-1 777",
      "closed scratched",
      "#200340",
      "ok #200360",
  };
  bool sql = false;
  EXPECT_EQ(exercise("DB1", sql), expected);
  EXPECT_TRUE(sql) << "ORDERS of DB1 is not an SQL table";
  EXPECT_EQ(exercise("DB2", sql), expected);
  EXPECT_FALSE(sql) << "ORDERS of DB2 is not a native file";
}

// The table that every driver answers alike, through the front, on the
// SQL table and on the same file kept natively.
TEST_P(SqlFront, AnswerTheRecordOperationTableThroughTheFront) {
  FrontOpFile sql("DB1");
  run_record_op_table(sql);
  EXPECT_TRUE(sql.sql());
  FrontOpFile native("DB2");
  run_record_op_table(native);
  EXPECT_FALSE(native.sql());
}

// A hold of another running copy of the engine: on PostgreSQL the record
// cannot be held or changed until that copy lets it go; a read without a
// hold and other records are free.
using SqlFrontServerLocks = SqlFront;

TEST_P(SqlFrontServerLocks, AHoldOfAnotherProcessKeepsTheRecordUntilItIsLetGo) {
  Orders o = orders("DB1", true);
  ASSERT_TRUE(o);
  for (const char* code : {"A-1", "B-2"}) ASSERT_EQ(o.write(order(code, 1, 100, "20240101")), "ok");
  ASSERT_TRUE(fm_close(o.a, 0));

  Channel held, done;
  const int child = fork_child([&] {
    if (!restart_engine_in_child()) return 1;
    Orders c = orders();
    if (!c || c.read_code("B-2", kHold) != "B-2") {
      held.send('x');
      return 2;
    }
    held.send('h');
    done.receive();
    held.send(c.rewrite(order("B-2", 1, 555, "20240101")) == "ok" ? 'w' : 'x');
    return 0;
  });
  ASSERT_EQ(held.receive(), 'h');
  o = orders();
  ASSERT_TRUE(o);
  o.a->lock_wait = 0;
  EXPECT_EQ(o.read_code("B-2", kHold), "#200530");
  o.a->lock_wait = 20;  // a fifth of a second
  EXPECT_EQ(o.read_code("B-2", kHold), "#200530");
  EXPECT_EQ(o.read_code("B-2"), "B-2");
  EXPECT_EQ(o.read_code("A-1", kHold), "A-1");
  EXPECT_EQ(o.release(), "ok");
  // Reading on under a scope tests records without waiting, then reads the
  // one it returns with the caller's lock-wait word.
  Orders b = scoped(o, "B");
  ASSERT_TRUE(b);
  b.a->lock_wait = 0;
  EXPECT_EQ(line({b.start_first(0), b.next(kHold)}), "ok #200530");
  // Waiting for ever: reading on gets the record once the other copy has
  // changed it and let it go.
  b.a->lock_wait = kWaitForever;
  done.send('d');
  EXPECT_EQ(b.next(kHold), "B-2");
  EXPECT_EQ(b.amount(), 555);
  ASSERT_EQ(held.receive(), 'w');
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_EQ(b.rewrite(order("B-2", 1, 556, "20240101")), "ok");
  EXPECT_EQ(o.read_code("B-2"), "B-2");
  EXPECT_EQ(o.amount(), 556);
}

// Only a server with row locks keeps a held record from other processes.
INSTANTIATE_TEST_SUITE_P(Backends, SqlFrontServerLocks, ::testing::Values("postgres"),
                         [](const auto& info) { return std::string(info.param); });

// Two copies of the engine add to one record through holds, each read again
// after a refused change: no addition is lost, on either back end.
TEST_P(SqlFront, NoChangeIsLostWhenTwoProcessesAddToOneRecord) {
  const bool row_locks = std::string(GetParam()) == "postgres";
  const int kAdditions = row_locks ? 300 : 100;
  Orders o = orders("DB1", true);
  ASSERT_TRUE(o);
  ASSERT_EQ(o.write(order("SUM", 0, 0, "20240101")), "ok");
  auto add = [&] {
    if (!restart_engine_in_child()) return 1;
    Orders c = orders();
    if (!c) return 2;
    for (int done = 0; done < kAdditions;) {
      if (c.read_code("SUM", kHold) != "SUM") return 3;
      std::vector<uint8_t> changed = c.record();
      pd_from_int128(changed.data() + at("AMOUNT"), 5, c.amount() + 1);
      const std::string r = c.rewrite(changed);
      if (r == "ok") ++done;
      // Without row locks a record changed since the hold is refused, never
      // overwritten: read it again and add again.
      else if (r != "#200530" || row_locks) return 4;
    }
    return 0;
  };
  const int first = fork_child(add);
  const int second = fork_child(add);
  EXPECT_EQ(wait_child(first), 0);
  EXPECT_EQ(wait_child(second), 0);
  EXPECT_EQ(o.read_code("SUM"), "SUM");
  EXPECT_EQ(o.amount(), 2 * kAdditions);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlFront, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vorn::test
