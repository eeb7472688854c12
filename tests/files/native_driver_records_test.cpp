// The native driver's record slots through its vector: keyed reads in every
// search mode, read-next after reads and starts, files without keys, holds
// with rewrite and delete, locate mode, and lock
// conflicts with another running copy.
#include <cstring>

#include "core/bytes.h"
#include "data_file_checker.h"
#include "support/fork_child.h"
#include "native_driver_fixture.h"
#include "support/record_op_table.h"

namespace vorn::native_test {
namespace {

using namespace arb_mode;

class NativeRecords : public NativeDriverTest {
 protected:
  // The two-key file, created, with records K1..K5 in groups 1,2,2,3,1.
  arb* filled() {
    NativeFile& f = file();
    file_ = &f;
    arb* a = f.stream();
    EXPECT_TRUE(f.create(a));
    const uint32_t groups[] = {1, 2, 2, 3, 1};
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(write(a, record("K" + std::to_string(i + 1), groups[i], "text " + std::to_string(i + 1))));
    return a;
  }
  std::string next_key(arb* a, uint16_t mode = 0) {
    auto r = read_next(a, mode);
    return r ? key_of(*r) : "#" + std::to_string(a->status);
  }
  NativeFile* file_ = nullptr;
};

std::vector<uint8_t> u32(uint32_t v) {
  std::vector<uint8_t> b(4);
  put_u32(b.data(), 0, v);
  return b;
}

TEST_F(NativeRecords, KeyedReadsInEverySearchMode) {
  arb* a = filled();
  struct Case {
    const char* key;
    uint16_t mode;
    const char* found;  // key found, or "#status"
  } cases[] = {
      {"K3      ", kKeyEqual, "K3      "},
      {"K3      ", 0, "K3      "},          // greater or equal
      {"K3      ", kGreater, "K4      "},
      {"K25     ", 0, "K3      "},
      {"K25     ", kKeyEqual, "#200450"},
      {"K9      ", 0, "#200450"},           // off the end of the index: not "end of file"
      // A key that ends inside a segment is a leading part of it.
      {"K", kKeyEqual, "K1      "},
      {"K", 0, "K1      "},
      {"K2", kKeyEqual, "K2      "},
      {"L", kKeyEqual, "#200450"},
      {"J", kKeyEqual, "#200450"},
  };
  for (const Case& c : cases) {
    auto r = read_key(a, 0, text_key(c.key), c.mode);
    EXPECT_EQ(r ? key_of(*r) : "#" + std::to_string(a->status), c.found) << c.key << " " << c.mode;
  }
  // The duplicate key: group 2 holds K2 and K3, in primary-key order.
  auto r = read_key(a, 1, u32(2), kKeyEqual);
  ASSERT_TRUE(r);
  EXPECT_EQ(key_of(*r), "K2      ");
  EXPECT_EQ(next_key(a), "K3      ");
  EXPECT_EQ(next_key(a), "K4      ");
  EXPECT_EQ(keys_in_order(*file_, 1),
            (std::vector<std::string>{"K1      ", "K5      ", "K2      ", "K3      ", "K4      "}));
}

TEST_F(NativeRecords, ReadNextNeedsAPositionAndEndsWithEndOfFile) {
  arb* a = filled();
  EXPECT_FALSE(read_next(a));
  EXPECT_EQ(a->status, kFmNotPositioned);
  ASSERT_TRUE(read_key(a, 0, text_key("K4      "), kKeyEqual));
  EXPECT_EQ(next_key(a), "K5      ");
  EXPECT_EQ(next_key(a), "#200360");
  EXPECT_EQ(next_key(a), "#200540");  // the failure lost the position
}

// A damaged record costs only itself: read-next reports it (200650 and a
// system-error line naming the file and the seek) and stays positioned, so
// the next read-next goes on with the record after it.
TEST_F(NativeRecords, ReadNextGoesOnPastADamagedRecord) {
  arb* a = filled();
  // K3 is record 2 of 100 bytes: its trailer lies at 512 + 2 x 116 + 112.
  const std::string dat = file_->path() + ".dat";
  std::vector<uint8_t> d = test::read_bytes(dat);
  d[512 + 2 * 116 + 112] ^= 0x08;
  test::write_bytes(dat, d);
  ASSERT_TRUE(read_key(a, 0, text_key("K1      "), kKeyEqual));
  EXPECT_EQ(next_key(a), "K2      ");
  reports_.clear();
  EXPECT_EQ(next_key(a), "#200650");
  ASSERT_EQ(reports_.count(), 1u);
  EXPECT_NE(reports_.texts()[0].find(dat + " at seek 744"), std::string::npos) << reports_.texts()[0];
  EXPECT_EQ(next_key(a), "K4      ");
  EXPECT_EQ(next_key(a), "K5      ");
  EXPECT_EQ(next_key(a), "#200360");
}

TEST_F(NativeRecords, StartThenReadNextBeginsWithTheStartRecordUnlessItChanged) {
  arb* a = filled();
  ASSERT_TRUE(start(a, 0, text_key("K2      "), 0));
  EXPECT_EQ(next_key(a), "K2      ");
  EXPECT_EQ(next_key(a), "K3      ");

  // The start record changes before the first read-next: it is passed over.
  arb* other = file_->stream();
  ASSERT_TRUE(start(a, 0, text_key("K2      "), 0));
  ASSERT_TRUE(read_key(other, 0, text_key("K2      "), kKeyEqual | kHold));
  ASSERT_TRUE(rewrite(other, record("K2", 2, "changed")));
  EXPECT_EQ(next_key(a), "K3      ");

  // ... or deleted.
  ASSERT_TRUE(start(a, 0, text_key("K4      "), 0));
  ASSERT_TRUE(read_key(other, 0, text_key("K4      "), kKeyEqual | kHold));
  ASSERT_TRUE(erase(other));
  EXPECT_EQ(next_key(a), "K5      ");

  // A start that finds nothing shows at the read-next, or at once with 0x20.
  EXPECT_TRUE(start(a, 0, text_key("Z       "), 0));
  EXPECT_EQ(next_key(a), "#200360");
  EXPECT_FALSE(start(a, 0, text_key("Z       "), kStartMustFind));
  EXPECT_EQ(a->status, kFmNotFound);
}

TEST_F(NativeRecords, AReadByAddressDoesNotMoveAReadNextSequence) {
  arb* a = filled();
  ASSERT_TRUE(read_key(a, 0, text_key("K2      "), kKeyEqual));
  const uint32_t k2 = a->record_address;
  ASSERT_TRUE(read_key(a, 0, text_key("K4      "), kKeyEqual));
  const uint32_t k4 = a->record_address;
  ASSERT_TRUE(read_key(a, 0, text_key("K1      "), kKeyEqual));
  auto r = read_address(a, k4);
  ASSERT_TRUE(r);
  EXPECT_EQ(key_of(*r), "K4      ");
  EXPECT_EQ(get_u32(a->position, 0), k4);
  EXPECT_EQ(next_key(a), "K2      ");  // after K1, not after K4
  EXPECT_TRUE(read_address(a, k2));
  EXPECT_FALSE(read_address(a, 999));
  EXPECT_EQ(a->status, kFmKeyNotFound);
}

TEST_F(NativeRecords, RewriteAndDeleteNeedAHold) {
  arb* a = filled();
  EXPECT_FALSE(rewrite(a, record("K1", 1)));
  EXPECT_EQ(a->status, kFmNotHeld);
  EXPECT_FALSE(erase(a));
  EXPECT_EQ(a->status, kFmNotHeld);

  ASSERT_TRUE(read_key(a, 0, text_key("K3      "), kKeyEqual | kHold));
  ASSERT_TRUE(rewrite(a, record("K3", 7, "new text")));
  EXPECT_FALSE(rewrite(a, record("K3", 8)));  // the rewrite ended the hold
  auto r = read_key(a, 1, u32(7), kKeyEqual);
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(*r), "new text");

  ASSERT_TRUE(read_key(a, 0, text_key("K1      "), kKeyEqual | kHold));
  u_vector.fms_release(a, NativeFile::strm(a));
  EXPECT_FALSE(erase(a));
  ASSERT_TRUE(read_key(a, 0, text_key("K1      "), kKeyEqual | kHold));
  ASSERT_TRUE(erase(a));
  EXPECT_EQ(keys_in_order(*file_, 0), (std::vector<std::string>{"K2      ", "K3      ", "K4      ", "K5      "}));
  EXPECT_FALSE(write(a, record("K2", 9)));
  EXPECT_EQ(a->status, kFmDuplicateKey);
}

TEST_F(NativeRecords, DeleteInTheMiddleOfAReadNextSequenceContinuesAfterIt) {
  arb* a = filled();
  ASSERT_TRUE(read_key(a, 0, text_key("K2      "), kKeyEqual | kHold));
  ASSERT_TRUE(erase(a));
  EXPECT_EQ(next_key(a), "K3      ");
}

TEST_F(NativeRecords, VariableLengthRecordsKeepTheirLengthsAndMayGrow) {
  NativeSpec spec = two_key_spec();
  spec.variable = true;
  NativeFile& f = file(spec);
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a));
  ASSERT_TRUE(write(a, record("V1", 1, "short"), 20));
  ASSERT_TRUE(write(a, record("V2", 1, "other"), 30));
  auto r = read_key(a, 0, text_key("V1      "), kKeyEqual | kHold);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 20u);
  ASSERT_TRUE(rewrite(a, record("V1", 1, "a longer text now"), 40));
  r = read_key(a, 0, text_key("V1      "), kKeyEqual);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 40u);
  EXPECT_EQ(text_of(*r), "a longer text now");
  EXPECT_EQ(keys_in_order(f, 0), (std::vector<std::string>{"V1      ", "V2      "}));
}

// The stream's own image of a record is not cleared between records: a
// short record read after a long one must still read, start, compare and
// delete as itself (its keys padded by the record file, not by leftovers of
// the long record), and a locate-mode caller still finds zeros past a first
// short record.
TEST_F(NativeRecords, AShortRecordAfterALongOneIsReadAndDeletedAsItself) {
  NativeSpec spec = two_key_spec();
  spec.variable = true;
  NativeFile& f = file(spec);
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a));
  // The long record's group bytes are all set: leftovers of them past the
  // short record's end would change its second key.
  ASSERT_TRUE(write(a, record("L1", 0x07070707, std::string(80, 'x')), 100));
  // Ten bytes: the second key (the group at 8..11) is cut off the record.
  ASSERT_TRUE(write(a, record("S2", 0), 10));
  ASSERT_TRUE(write(a, record("S3", 1, "three"), 20));

  arb* locate = f.stream();
  auto first = read_key(locate, 0, text_key("S2      "), kKeyEqual | kLocate);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(locate->record + 10, locate->record + 100), std::vector<uint8_t>(90, 0));

  // The long record held fills the stream's image; the start then reads the
  // short one into it, and the read-next must know it as the start record.
  ASSERT_TRUE(read_key(a, 0, text_key("L1      "), kKeyEqual | kHold));
  ASSERT_TRUE(start(a, 0, text_key("S2      "), 0));
  auto r = read_next(a);
  ASSERT_TRUE(r);
  const std::vector<uint8_t> short_record = record("S2", 0);
  EXPECT_EQ(*r, std::vector<uint8_t>(short_record.begin(), short_record.begin() + 10));
  EXPECT_EQ(next_key(a), "S3      ");

  ASSERT_TRUE(read_key(a, 0, text_key("L1      "), kKeyEqual | kHold));
  ASSERT_TRUE(read_key(a, 0, text_key("S2      "), kKeyEqual | kHold));
  ASSERT_TRUE(erase(a));
  EXPECT_EQ(keys_in_order(f, 0), (std::vector<std::string>{"L1      ", "S3      "}));
  EXPECT_EQ(keys_in_order(f, 1), (std::vector<std::string>{"S3      ", "L1      "}));
}

TEST_F(NativeRecords, FilesWithoutKeysReadInFileOrderAndByAddress) {
  NativeSpec spec;
  spec.name = "PLAIN";
  NativeFile& f = file(spec);
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a));
  for (const char* k : {"P0", "P1", "P2"}) ASSERT_TRUE(write(a, record(k, 0)));
  auto r = read_first(a, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(key_of(*r), "P0      ");
  EXPECT_EQ(a->record_address, 0u);
  auto second = read_address(a, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(key_of(*second), "P1      ");
  EXPECT_EQ(next_key(a), "P2      ");
  ASSERT_TRUE(read_first(a, 0));
  EXPECT_EQ(next_key(a), "P1      ");
  EXPECT_EQ(next_key(a), "P2      ");
  EXPECT_EQ(next_key(a), "#200360");
}

TEST_F(NativeRecords, LocateModeHandsOutTheDriversBuffer) {
  arb* a = filled();
  uint8_t* own = a->record;
  auto r = read_key(a, 0, text_key("K5      "), kKeyEqual | kLocate);
  ASSERT_TRUE(r);
  EXPECT_NE(a->record, own);
  EXPECT_EQ(key_of(*r), "K5      ");
}

TEST_F(NativeRecords, TwoStreamsOfOneProcessMayHoldOneRecord) {
  arb* a = filled();
  arb* b = file_->stream();
  ASSERT_TRUE(read_key(a, 0, text_key("K2      "), kKeyEqual | kHold));
  ASSERT_TRUE(read_key(b, 0, text_key("K2      "), kKeyEqual | kHold | kRefuseHeld));
  ASSERT_TRUE(rewrite(b, record("K2", 2, "by b")));
  ASSERT_TRUE(rewrite(a, record("K2", 2, "by a")));
  auto r = read_key(b, 0, text_key("K2      "), kKeyEqual);
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(*r), "by a");
}

TEST_F(NativeRecords, ARecordAnotherCopyHoldsComesBackWithLockedAndStaysPositioned) {
  arb* a = filled();
  ASSERT_TRUE(file_->close(a, kCloseAll));
  test::Channel held, done;
  const std::string root = root_.path();
  const int child = test::fork_child([&] {
    test::reset_descriptor_cache();
    u_init();
    NativeFile f(two_key_spec(), root);
    arb* c = f.stream();
    if (!f.open(c) || !read_key(c, 0, text_key("K3      "), kKeyEqual | kHold)) return 1;
    held.send('h');
    done.receive();
    return 0;
  });
  ASSERT_EQ(held.receive(), 'h');
  ASSERT_TRUE(file_->open(a));
  a->lock_wait = 0;  // do not wait for the lock
  auto r = read_key(a, 0, text_key("K3      "), kKeyEqual | kHold);
  EXPECT_FALSE(r);
  EXPECT_EQ(a->status, kFmLocked);
  EXPECT_EQ(key_of({a->record, a->record + 100}), "K3      ");  // the record came back
  EXPECT_EQ(next_key(a), "K4      ");                          // and the stream is positioned on it
  arb* b = file_->stream();
  b->lock_wait = 0;
  EXPECT_FALSE(read_key(b, 0, text_key("K3      "), kKeyEqual | kHold));
  EXPECT_EQ(b->status, kFmLocked);
  EXPECT_FALSE(erase(b));
  ASSERT_TRUE(read_key(b, 0, text_key("K4      "), kKeyEqual | kHold));  // other records are free
  done.send('d');
  EXPECT_EQ(test::wait_child(child), 0);
  ASSERT_TRUE(read_key(a, 0, text_key("K3      "), kKeyEqual | kHold));  // released with the child
}

class NativeOpFile : public test::RecordOpFile {
 public:
  explicit NativeOpFile(NativeFile& file) : file_(file) {}
  arb* new_stream() override { return file_.stream(); }
  const fms_vector& vector() const override { return u_vector; }

 private:
  NativeFile& file_;
};

TEST_F(NativeRecords, AnswerTheRecordOperationTable) {
  NativeSpec spec;
  spec.name = "OPTABLE";
  spec.record_length = test::kOpRecordLength;
  spec.keys = {{0, {seg(0, 4), seg(4, 4, kSegChars, '-')}}, {1, {seg(8, 4, kSegBinary)}, kKeyDup}};
  NativeFile& f = file(spec);
  ASSERT_TRUE(f.create(f.stream()));
  NativeOpFile ops(f);
  test::run_record_op_table(ops);
}

}  // namespace
}  // namespace vorn::native_test
