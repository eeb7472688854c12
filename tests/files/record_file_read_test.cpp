// Reading: file order past everything that is not a live record, damaged
// records, key order across indexes and across other writers' changes,
// locks held elsewhere, preload.
#include <cstdlib>
#include <filesystem>

#include "files/record_file/record_file_format.h"
#include "support/fork_child.h"
#include "record_file_fixture.h"
#include "versioned_work.h"

namespace vorn::test {
namespace {

class RecordFileRead : public RecordFileTest {
 protected:
  // Marks the record at seek as an add that never completed.
  void mark_half_added(uint32_t seek) {
    close();
    std::vector<uint8_t> f = read_bytes(dat());
    f[seek] = 2;
    write_bytes(dat(), f);
  }
  // Every report text joined, for searching.
  static std::string all_texts(const CapturedReports& r) {
    std::string out;
    for (const std::string& t : r.texts()) out += t + "\n";
    return out;
  }
};

TEST_F(RecordFileRead, FileOrderSkipsDeletedRecordsFreeBlocksAndHalfAddedRecords) {
  // Variable-length records, and fixed-length ones whose free block spans
  // several record places.
  for (uint32_t record_length : {0u, 8u}) {
    SCOPED_TRACE(record_length);
    path_ = root_.path() + "/order" + std::to_string(record_length);
    ASSERT_EQ(open(0, record_length), kBrfNoFile);
    brf_slct_key(access_, -1);
    for (const char* r : {"aaaaaaaa", "bbbbbbbb", "cccccccc"}) ASSERT_EQ(add(r), kBrfOk);
    std::string held;
    ASSERT_EQ(hold(1, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);  // a block appears at the end
    ASSERT_EQ(add("dddddddd"), kBrfOk);                           // reuses record 1's space
    ASSERT_EQ(add("eeeeeeee"), kBrfOk);                           // after the block
    const uint32_t half_added = uint32_t(access_->last_seek);
    const int32_t half_number = access_->last_recno;
    mark_half_added(half_added);

    ASSERT_EQ(open(0, record_length), kBrfOk);
    brf_slct_key(access_, -1);
    uint16_t end = 0;
    EXPECT_EQ(read_all(access_, &end), (std::vector<std::string>{"aaaaaaaa", "dddddddd", "cccccccc"}));
    EXPECT_EQ(end, kBrfEnd);
    EXPECT_EQ(read_number(half_number), "#16");
    EXPECT_EQ(read_number(3), "#16");  // the block's own number
    close();
  }
}

TEST_F(RecordFileRead, ADeletedRecordReadByNumberGives16) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  for (const char* r : {"one", "two", "three"}) ASSERT_EQ(add(r), kBrfOk);
  std::string held;
  ASSERT_EQ(hold(1, &held), kBrfOk);
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  EXPECT_EQ(read_number(1), "#16");
  EXPECT_EQ(read_number(2), "three");
  EXPECT_EQ(read_number(0), "one");
  EXPECT_EQ(read_number(5), "#9");
}

TEST_F(RecordFileRead, ADamagedRecordKeepsItsStatusAndLeavesALineWithPathAndSeek) {
  struct Damage {
    const char* what;
    size_t at;  // offset in record 1 (seek 531)
    uint8_t value;
  };
  const Damage cases[] = {{"zero length", 2, 0}, {"trailer", 12 + 5, 9}, {"length past the end", 3, 0x7F}};
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    path_ = root_.path() + "/dmg" + std::to_string(d.at);
    ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
    for (const char* r : {"ABC", "HELLO", "WORLD"}) ASSERT_EQ(add(r), kBrfOk);
    close();
    std::vector<uint8_t> f = read_bytes(dat());
    f[531 + d.at] = d.value;
    write_bytes(dat(), f);
    ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfOk);

    CapturedReports reports;
    uint16_t end = 0;
    EXPECT_EQ(read_all(access_, &end), std::vector<std::string>{"ABC"});
    EXPECT_EQ(end, kBrfDamaged);
    EXPECT_EQ(read_number(1), "#17");
    ASSERT_GE(reports.count(), 1u);
    const std::string text = all_texts(reports);
    EXPECT_NE(text.find(path_ + ".dat"), std::string::npos) << text;
    EXPECT_NE(text.find("seek 531"), std::string::npos) << text;
    EXPECT_EQ(reports.all()[0].module, "BRF.C");
    close();
  }
}

TEST_F(RecordFileRead, KeyOrderFollowsTheSelectedIndexAfterAReadThroughAnother) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  bt_keydef by_name = byte_key({{0, 4}});
  bt_keydef by_town = byte_key({{4, 4}});
  ASSERT_EQ(brf_add_key(access_, &by_name, true, false, nullptr, 0), kBrfNewIndex);
  ASSERT_EQ(brf_add_key(access_, &by_town, true, false, nullptr, 0), kBrfNewIndex);
  for (const char* r : {"annaOSLO", "bob_BERN", "carlATHS", "dianCORK"}) ASSERT_EQ(add(r), kBrfOk);
  // Index 1 in key order.
  brf_slct_key(access_, 1);
  EXPECT_EQ(read_all(), (std::vector<std::string>{"carlATHS", "bob_BERN", "dianCORK", "annaOSLO"}));
  // Greater and greater-or-equal searches.
  std::vector<uint8_t> buf(64);
  uint32_t len = 0;
  const std::vector<uint8_t> bern = bytes("....BERN");
  ASSERT_EQ(brf_read_key(access_, kBrfOpGreater, bern.data(), 8, buf.data(), 64, &len), kBrfOk);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), "dianCORK");
  ASSERT_EQ(brf_read_key(access_, kBrfOpGreaterEqual, bern.data(), 8, buf.data(), 64, &len), kBrfOk);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), "bob_BERN");
  // Positioned on "bob_" through index 1, reading on by index 0.
  brf_slct_key(access_, 0);
  ASSERT_EQ(brf_read_next(access_, buf.data(), 64, &len), kBrfOk);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), "carlATHS");
  ASSERT_EQ(brf_read_next(access_, buf.data(), 64, &len), kBrfOk);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), "dianCORK");
  EXPECT_EQ(brf_read_next(access_, buf.data(), 64, &len), kBrfEnd);
}

// A search after a leading part of a key passes every key that begins with
// that part, and a search from it stops at the first of them in the index's
// order, as a comparison over the given bytes alone does: the part of the
// segment cut off is not taken as zeros, which every stored rest is greater
// than. Index 0 is the whole record ascending,
// index 1 a name with a number after it (the shape of a key with
// duplicates and the primary key appended), index 2 the whole record
// descending. A whole key or whole segments search as they always did.
TEST_F(RecordFileRead, ASearchFromOrAfterALeadingPartStopsAtOrPassesTheKeysThatBeginWithIt) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  bt_keydef whole = byte_key({{0, 8}});
  bt_keydef name_then_number = byte_key({{0, 6}, {6, 2}});
  bt_keydef descending = byte_key({{0, 8}});
  descending.segments[0].type |= keyfile::kCmpDescending;
  for (bt_keydef* k : {&whole, &name_then_number, &descending})
    ASSERT_EQ(brf_add_key(access_, k, true, false, nullptr, 0), kBrfNewIndex);
  for (const char* r : {"SMITH 03", "ADAMS 01", "TAYLOR05", "SMITHY04", "SMITH 02"}) ASSERT_EQ(add(r), kBrfOk);
  struct Case {
    int index, op;
    const char* key;  // record form; its length is the search's
    const char* found;
  } cases[] = {
      {0, kBrfOpGreater, "SMITH ", "SMITHY04"},      // cut inside the segment
      {0, kBrfOpGreater, "SMITH", "TAYLOR05"},
      {0, kBrfOpGreater, "SMITH 02", "SMITH 03"},    // the whole key
      {0, kBrfOpGreaterEqual, "SMITH ", "SMITH 02"},  // from the first that begins with it
      {1, kBrfOpGreater, "SMITH ", "SMITHY04"},      // a whole segment
      {1, kBrfOpGreater, "SMITH 0", "SMITHY04"},     // cut inside the second
      {1, kBrfOpGreater, "SMITH 02", "SMITH 03"},
      {2, kBrfOpGreater, "SMITH ", "ADAMS 01"},      // descending: TAYLOR05 SMITHY04 SMITH 03 SMITH 02 ADAMS 01
      {2, kBrfOpGreater, "TAYLOR", "SMITHY04"},
      {2, kBrfOpGreaterEqual, "SMITH ", "SMITH 03"},
      {2, kBrfOpGreaterEqual, "SMITH 02", "SMITH 02"},
  };
  std::vector<uint8_t> buf(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.op) + " '" + c.key + "'");
    brf_slct_key(access_, c.index);
    const std::string key = c.key;
    uint32_t len = 0;
    ASSERT_EQ(brf_read_key(access_, c.op, reinterpret_cast<const uint8_t*>(key.data()), int(key.size()), buf.data(),
                           64, &len),
              kBrfOk);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), c.found);
  }
}

// A scan in key order steps on inside the index page it buffered as long as
// no process has written the files since its last step. A change between
// two steps, by another process or another access of this one, shows in the
// steps after it: a key added right after the scan's position (on the page
// the scan buffered), a record rewritten longer (it moves) and one deleted.
TEST_F(RecordFileRead, AScanInKeyOrderSeesEveryChangeMadeBetweenTwoOfItsSteps) {
  const std::vector<Op> changes = {{Op::kAdd, 5}, {Op::kRewrite, 8}, {Op::kDelete, 12}};
  for (const bool other_process : {true, false}) {
    SCOPED_TRACE(other_process ? "another process" : "another access");
    path_ = root_.path() + (other_process ? "/process" : "/access");
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
    Model model;
    for (int k = 0; k <= 20; k += 2) {
      ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
      model[k] = 0;
    }
    Model scanned;
    int last_key = -1;
    std::vector<uint8_t> buf(400);
    uint32_t len = 0;
    auto take = [&] {
      int k = -1, version = -1;
      ASSERT_TRUE(parse_versioned(buf.data(), len, &k, &version));
      ASSERT_GT(k, last_key) << "out of key order";
      scanned[last_key = k] = version;
    };
    ASSERT_EQ(brf_read_first(access_, buf.data(), uint32_t(buf.size()), &len), kBrfOk);
    take();
    for (int step = 0; step < 2; ++step) {
      ASSERT_EQ(brf_read_next(access_, buf.data(), uint32_t(buf.size()), &len), kBrfOk);
      take();
    }
    ASSERT_EQ(last_key, 4);
    if (other_process) {
      Channel acks;
      EXPECT_EQ(wait_child(fork_child([&] { return run_work(path_, changes, acks); })), 0);
    } else {
      uint16_t st = 0;
      brf_access* other = brfaccess(&st, file_, 0);
      ASSERT_EQ(attach_versioned_indexes(other, false), kBrfOk);
      for (const Op& op : changes) EXPECT_EQ(run_op(other, op, 0), 0);
      brf_free_access(other);
    }
    for (const Op& op : changes) apply(model, op);
    uint16_t st;
    while ((st = brf_read_next(access_, buf.data(), uint32_t(buf.size()), &len)) == kBrfOk) take();
    EXPECT_EQ(st, kBrfEnd);
    EXPECT_EQ(scanned, model);
    close();
  }
}

// The short step reads the next record in place from the data file's
// mapping. A file cut under a scan outside every change (as a tool or a
// damaged disk may) must not kill the reader: the scan gives back, in key
// order, exactly the records that still lie whole in the file, then a status
// that is not 0.
TEST_F(RecordFileRead, AScanOfADataFileCutUnderItStopsWithAStatusNotWithAFault) {
  ASSERT_EQ(open(0, 0), kBrfNoFile);
  ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
  constexpr int kRecords = 100;
  for (int k = 0; k < kRecords; ++k) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
  std::vector<uint8_t> buf(400);
  uint32_t len = 0;
  int last_key = -1;
  auto take = [&] {
    int k = -1, version = -1;
    ASSERT_TRUE(parse_versioned(buf.data(), len, &k, &version)) << "torn or foreign record";
    ASSERT_EQ(k, last_key + 1) << "skipped or out of key order";
    last_key = k;
  };
  ASSERT_EQ(brf_read_first(access_, buf.data(), uint32_t(buf.size()), &len), kBrfOk);
  take();
  ASSERT_EQ(brf_read_next(access_, buf.data(), uint32_t(buf.size()), &len), kBrfOk);
  take();
  constexpr uintmax_t kCut = 8192;  // two pages: the records after them fault in the mapping
  std::filesystem::resize_file(dat(), kCut);
  CapturedReports reports;
  uint16_t st;
  while ((st = brf_read_next(access_, buf.data(), uint32_t(buf.size()), &len)) == kBrfOk) take();
  EXPECT_NE(st, kBrfEnd);
  // Records are added in key order, one after the other behind the header.
  using datafile::kHeaderBlock, datafile::kRecordOverhead;
  uintmax_t end = kHeaderBlock;
  int last_whole = -1;
  while (last_whole + 1 < kRecords && end + kRecordOverhead + versioned_record(last_whole + 1, 0).size() <= kCut)
    end += kRecordOverhead + versioned_record(++last_whole, 0).size();
  EXPECT_EQ(last_key, last_whole);
  close();
  const std::vector<uint8_t> f = read_bytes(dat());
  EXPECT_EQ(f.size(), kCut);
}

TEST_F(RecordFileRead, ARecordAnotherProcessHoldsIsStillReadWith20) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  ASSERT_EQ(add("held elsewhere"), kBrfOk);
  Channel ready, done;
  const int child = fork_child([&] {
    uint16_t st = 0;
    brf_file* f = brf_open(&st, path_.c_str(), kBrfNoIndexFile, 0);
    brf_access* a = f ? brfaccess(&st, f, 0) : nullptr;
    if (!a) return 2;
    a->flags |= kBrfLockNext;
    a->cur_recno = 0;
    std::vector<uint8_t> buf(64);
    uint32_t len = 0;
    const uint16_t rst = brf_read(a, buf.data(), 64, &len);
    ready.send(rst == kBrfOk ? 'y' : 'n');
    done.receive();
    return 0;
  });
  ASSERT_EQ(ready.receive(), 'y');
  access_->flags |= kBrfLockNext;  // without waiting
  access_->cur_recno = 0;
  std::vector<uint8_t> buf(64);
  uint32_t len = 0;
  EXPECT_EQ(brf_read(access_, buf.data(), 64, &len), kBrfLockFailed);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), "held elsewhere");
  EXPECT_EQ(access_->flags & kBrfLocked, 0u);
  done.send('x');
  EXPECT_EQ(wait_child(child), 0);
  // Now free: a locking read takes it; a second lock by this access is 15.
  access_->flags |= kBrfLockNext;
  EXPECT_EQ(brf_read(access_, buf.data(), 64, &len), kBrfOk);
  EXPECT_EQ(access_->locked_seek, 512);
  EXPECT_EQ(brf_lock_rec(access_, 512), kBrfOk);  // not asked for: nothing
  access_->flags |= kBrfLockNext;
  EXPECT_EQ(brf_lock_rec(access_, 512), kBrfHoldsLock);
  brf_unlock_rec(access_);
  EXPECT_EQ(access_->locked_seek, -1);
}

TEST_F(RecordFileRead, PreloadServesTheFileFromMemoryWhenItIsSmallEnough) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  for (const char* r : {"first", "second", "third"}) ASSERT_EQ(add(r), kBrfOk);
  std::string held;
  ASSERT_EQ(hold(1, &held), kBrfOk);
  ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  const auto size = read_bytes(dat()).size();

  for (bool small_enough : {false, true}) {
    SCOPED_TRACE(small_enough);
    setenv("VORN_PRELOAD_MAX", std::to_string(small_enough ? size : size - 1).c_str(), 1);
    brf_init();
    uint16_t st = 0;
    brf_access* pass = brfaccess(&st, file_, 0);
    brf_preload(pass);
    EXPECT_EQ(pass->preload.empty(), !small_enough);
    std::vector<uint8_t> buf(64);
    uint32_t len = 0;
    std::vector<std::string> got;
    // A preloaded read-first only goes back to the start.
    st = brf_read_first(pass, buf.data(), 64, &len);
    if (small_enough) {
      EXPECT_EQ(len, 0u);
    } else if (st == kBrfOk) {
      got.emplace_back(buf.begin(), buf.begin() + len);
    }
    while (brf_read_next(pass, buf.data(), 64, &len) == kBrfOk) got.emplace_back(buf.begin(), buf.begin() + len);
    EXPECT_EQ(got, (std::vector<std::string>{"first", "third"}));
    brf_free_access(pass);
  }
  unsetenv("VORN_PRELOAD_MAX");
}

}  // namespace
}  // namespace vorn::test
