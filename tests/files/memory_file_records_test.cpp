// Memory files: writes, rewrites, deletes, starts, holds, variable-length
// records, files without keys, locate mode, close and scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "memory_file_test_records.h"

namespace vorn::test {
namespace {

class MemoryFileRecords : public MemoryFileTest {
 protected:
  void SetUp() override {
    MemoryFileTest::SetUp();
    file = std::make_unique<MemoryFileHarness>(two_key_file(4));
    w = file->open_stream();
    ASSERT_TRUE(file->create(w));
  }
  void TearDown() override { file.reset(); }
  bool hold(arb* a, uint32_t id, uint16_t extra = 0) {
    return read_key(a, 0, u32_key(id), arb_mode::kKeyEqual | arb_mode::kHold | extra).has_value();
  }
  std::unique_ptr<MemoryFileHarness> file;
  arb* w = nullptr;
};

TEST_F(MemoryFileRecords, DuplicateOnAUniqueKeyChangesNothingWhicheverKeyComesFirst) {
  // Key 1 (duplicates) would take the record, key 0 refuses it.
  FileSpec spec = two_key_file(4);
  spec.name = "DUPORDER";
  spec.keys = {{1, kKeyFlagDuplicates, {segment(4, 2, 8)}}, {0, 0, {segment(0, 4, 3)}}};
  MemoryFileHarness other(spec);
  arb* a = other.open_stream();
  ASSERT_TRUE(other.create(a));
  for (MemoryFileHarness* f : {file.get(), &other}) {
    arb* access = f == file.get() ? w : a;
    ASSERT_TRUE(write_record(access, rec(1, "AA")));
    EXPECT_FALSE(write_record(access, rec(1, "BB")));
    EXPECT_EQ(access->status, kFmDuplicateKey);
    EXPECT_EQ(f->file()->record_count, 1u);
    EXPECT_EQ(all_records(*f, 1).size(), 1u);
    EXPECT_TRUE(mm_check_mfile(f->file()));
  }
}

TEST_F(MemoryFileRecords, EqualKeysGoAfterTheLastEqualOne) {
  for (uint32_t id : {1, 2, 3, 4, 5, 6}) ASSERT_TRUE(write_record(w, rec(id, id % 2 ? "BB" : "AA")));
  ASSERT_TRUE(write_record(w, rec(7, "AA")));
  EXPECT_EQ(ids(all_records(*file, 1)), (std::vector<uint32_t>{2, 4, 6, 7, 1, 3, 5}));
  // A rewrite into a group goes after its last record too.
  ASSERT_TRUE(hold(w, 3));
  ASSERT_TRUE(rewrite_record(w, rec(3, "AA")));
  EXPECT_EQ(ids(all_records(*file, 1)), (std::vector<uint32_t>{2, 4, 6, 7, 3, 1, 5}));
}

TEST_F(MemoryFileRecords, RewriteWithoutChangeKeepsEveryPosition) {
  for (uint32_t id = 1; id <= 6; ++id) ASSERT_TRUE(write_record(w, rec(id, "AA")));
  arb* r = file->open_stream();
  ASSERT_TRUE(start_key(r, 1, {}, arb_mode::kFirst));
  ASSERT_EQ(id_of(*read_next(r)), 1u);
  ASSERT_EQ(id_of(*read_next(r)), 2u);
  const mpb before = *file->position_of(r);
  ASSERT_TRUE(hold(w, 2));
  ASSERT_TRUE(rewrite_record(w, rec(2, "AA")));
  EXPECT_EQ(file->position_of(r)->block, before.block);
  EXPECT_EQ(file->position_of(r)->mpb_ndx, before.mpb_ndx);
  EXPECT_EQ(file->position_of(r)->state, kPosOn);
  EXPECT_EQ(id_of(*read_next(r)), 3u);
  // A rewrite that would duplicate a unique key is refused before any change.
  ASSERT_TRUE(hold(w, 4));
  EXPECT_FALSE(rewrite_record(w, rec(5, "ZZ")));
  EXPECT_EQ(w->status, kFmDuplicateKey);
  EXPECT_EQ(ids(all_records(*file, 1)), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

// The stream on a record that another stream moves to an earlier place goes
// on with the record that followed it, and does not read the records before
// it again.
TEST_F(MemoryFileRecords, StreamOnARecordMovedEarlierGoesOnAfterItsOldPlace) {
  ASSERT_TRUE(write_record(w, rec(1, "BB")));
  ASSERT_TRUE(write_record(w, rec(2, "CC")));
  ASSERT_TRUE(write_record(w, rec(3, "CC")));
  arb* r = file->open_stream();
  ASSERT_TRUE(start_key(r, 1, {}, arb_mode::kFirst));
  ASSERT_EQ(id_of(*read_next(r)), 1u);
  ASSERT_EQ(id_of(*read_next(r)), 2u);
  ASSERT_TRUE(hold(w, 2));
  ASSERT_TRUE(rewrite_record(w, rec(2, "AA")));
  EXPECT_EQ(id_of(*read_next(r)), 3u);
  EXPECT_FALSE(read_next(r));
  EXPECT_EQ(r->status, kFmNotFound);
}

TEST_F(MemoryFileRecords, StartsThatFindNothing) {
  for (uint32_t id : {10, 20}) ASSERT_TRUE(write_record(w, rec(id)));
  arb* r = file->open_stream();
  // Beyond the last entry: the start succeeds and a record written before
  // the next read-next is returned by it.
  ASSERT_TRUE(start_key(r, 0, u32_key(30), 0));
  ASSERT_TRUE(write_record(w, rec(40)));
  EXPECT_EQ(id_of(*read_next(r)), 40u);
  // The same with strictly greater: an equal key written meanwhile is passed over.
  ASSERT_TRUE(start_key(r, 0, u32_key(50), arb_mode::kGreater));
  ASSERT_TRUE(write_record(w, rec(50)));
  ASSERT_TRUE(write_record(w, rec(60)));
  EXPECT_EQ(id_of(*read_next(r)), 60u);
  // With 0x20 a start that finds nothing fails and leaves the stream unpositioned.
  EXPECT_FALSE(start_key(r, 0, u32_key(70), arb_mode::kStartMustFind));
  EXPECT_FALSE(read_next(r));
  EXPECT_EQ(r->status, kFmNotPositioned);
  // A fresh stream that never started reads from the first record of key 0.
  arb* fresh = file->open_stream();
  EXPECT_EQ(id_of(*read_next(fresh)), 10u);
}

TEST_F(MemoryFileRecords, ReadersMoveOnPastRecordsDeletedUnderThem) {
  for (uint32_t id = 1; id <= 9; ++id) ASSERT_TRUE(write_record(w, rec(id, id <= 4 ? "AA" : "BB")));
  arb* a = file->open_stream();
  arb* b = file->open_stream();
  for (arb* r : {a, b}) ASSERT_TRUE(start_key(r, 1, {}, arb_mode::kFirst));
  ASSERT_EQ(id_of(*read_next(a)), 1u);
  for (int i = 0; i < 5; ++i) read_next(b);  // b on 5, the first "BB"
  ASSERT_TRUE(hold(w, 1));
  ASSERT_TRUE(delete_record(w));
  ASSERT_TRUE(hold(w, 5));
  ASSERT_TRUE(delete_record(w));
  EXPECT_EQ(id_of(*read_next(a)), 2u);
  EXPECT_EQ(id_of(*read_next(b)), 6u);
  // The last record of the file goes from under a stream that stands on it:
  // records written later with a greater key are still found.
  arb* c = file->open_stream();
  ASSERT_TRUE(start_key(c, 0, u32_key(9), 0));
  ASSERT_EQ(id_of(*read_next(c)), 9u);
  ASSERT_TRUE(hold(w, 9));
  ASSERT_TRUE(delete_record(w));
  ASSERT_TRUE(write_record(w, rec(12)));
  EXPECT_EQ(id_of(*read_next(c)), 12u);
  EXPECT_TRUE(mm_check_mfile(file->file()));
}

TEST_F(MemoryFileRecords, HoldsTakeOverOrRefuse) {
  ASSERT_TRUE(write_record(w, rec(1)));
  arb* other = file->open_stream();
  ASSERT_TRUE(hold(other, 1));
  // Refusing records held elsewhere: 200520, and the refuser holds nothing.
  EXPECT_FALSE(hold(w, 1, arb_mode::kRefuseHeld));
  EXPECT_EQ(w->status, kFmHeldByOther);
  EXPECT_FALSE(mm_release(w, file->stream_of(w)));
  EXPECT_EQ(w->status, kFmNotHeld);
  // Without the refusal the plain hold is taken over; the loser cannot delete.
  ASSERT_TRUE(hold(w, 1));
  EXPECT_FALSE(delete_record(other));
  EXPECT_EQ(other->status, kFmNotHeld);
  // A read without hold leaves an earlier hold in place.
  ASSERT_TRUE(read_key(w, 0, u32_key(1), arb_mode::kKeyEqual));
  EXPECT_TRUE(mm_release(w, file->stream_of(w)));
  EXPECT_FALSE(mm_release(w, file->stream_of(w)));
}

TEST_F(MemoryFileRecords, ShareableHoldBecomesSharedAndSeesAnotherStreamsChange) {
  ASSERT_TRUE(write_record(w, rec(1, "AA", "first")));
  arb* sharer = file->open_stream();
  ASSERT_TRUE(hold(sharer, 1, arb_mode::kShareable));
  ASSERT_TRUE(hold(w, 1));
  EXPECT_EQ(file->position_of(sharer)->hold, kHoldShared);
  ASSERT_TRUE(rewrite_record(w, rec(1, "AA", "second")));
  EXPECT_FALSE(rewrite_record(sharer, rec(1, "AA", "third")));
  EXPECT_EQ(sharer->status, kFmNotHeld);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all_records(*file, 0)[0].data()) + 6, 6), "second");
  // A shared holder whose record nobody changed may still delete it.
  ASSERT_TRUE(hold(sharer, 1, arb_mode::kShareable));
  ASSERT_TRUE(hold(w, 1));
  EXPECT_TRUE(delete_record(sharer));
  EXPECT_EQ(file->file()->record_count, 0u);
  EXPECT_FALSE(delete_record(w));  // its hold went with the record
}

TEST_F(MemoryFileRecords, ReadByRecordAddressChecksTheRecordId) {
  ASSERT_TRUE(write_record(w, rec(1)));
  ASSERT_TRUE(write_record(w, rec(2)));
  ASSERT_TRUE(read_key(w, 0, u32_key(2), arb_mode::kKeyEqual));
  ASSERT_EQ(w->position_length, 8u);
  uint8_t saved[8];
  std::memcpy(saved, w->position, 8);
  arb* r = file->open_stream();
  r->position = saved;
  r->position_length = 8;
  r->mode = arb_mode::kByAddress;
  ASSERT_TRUE(mm_read(r, file->stream_of(r)));
  EXPECT_EQ(get_u32(r->record, 0), 2u);
  // The slot is emptied and reused by another record: the old position is refused.
  ASSERT_TRUE(hold(w, 2));
  ASSERT_TRUE(delete_record(w));
  ASSERT_TRUE(write_record(w, rec(3)));
  r->position = saved;
  r->mode = arb_mode::kByAddress;
  EXPECT_FALSE(mm_read(r, file->stream_of(r)));
  EXPECT_EQ(r->status, kFmKeyNotFound);
  // A slot index beyond the file is refused the same way.
  put_u32(saved, 4, 999999);
  r->position = saved;
  EXPECT_FALSE(mm_read(r, file->stream_of(r)));
  EXPECT_EQ(r->status, kFmKeyNotFound);
}

// A caller keeps the position a read left and reads the record by it
// later; reads and writes of another memory file in between (the file
// manager makes some of its own within one call) must not change it.
TEST_F(MemoryFileRecords, APositionStaysWithItsAccessBlockWhateverAnotherFileDoes) {
  ASSERT_TRUE(write_record(w, rec(1)));
  ASSERT_TRUE(write_record(w, rec(2)));
  MemoryFileHarness other(two_key_file(4));
  arb* o = other.open_stream();
  ASSERT_TRUE(other.create(o));
  ASSERT_TRUE(read_key(w, 0, u32_key(1), arb_mode::kKeyEqual));
  uint8_t* const after_read = w->position;
  ASSERT_TRUE(write_record(o, rec(6)));
  ASSERT_TRUE(write_record(o, rec(7)));
  ASSERT_TRUE(read_key(o, 0, u32_key(7), arb_mode::kKeyEqual));  // record id 2 of its file, as 2 is of w's
  ASSERT_EQ(w->position, after_read);
  w->mode = arb_mode::kByAddress;
  ASSERT_TRUE(mm_read(w, file->stream_of(w)));
  EXPECT_EQ(get_u32(w->record, 0), 1u);
  // Detaching the stream leaves no pointer into it behind.
  ASSERT_TRUE(mm_detach(w, file->stream_of(w)));
  EXPECT_EQ(w->position, nullptr);
}

TEST_F(MemoryFileRecords, RecordsReadInLocateModeKeepTheirAddress) {
  ASSERT_TRUE(write_record(w, rec(500, "MM", "keep")));
  arb* r = file->open_stream();
  uint8_t* own = r->record;
  r->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer | arb_mode::kLocate;
  auto key = u32_key(500);
  r->key = key.data();
  r->key_length = 4;
  r->key_number = 0;
  ASSERT_TRUE(mm_read(r, file->stream_of(r)));
  const uint8_t* address = r->record;
  EXPECT_NE(address, own);
  for (uint32_t id = 1; id <= 300; ++id) ASSERT_TRUE(write_record(w, rec(id, "AA")));
  ASSERT_TRUE(hold(w, 500));
  ASSERT_TRUE(rewrite_record(w, rec(500, "ZZ", "changed")));
  EXPECT_EQ(std::memcmp(address + 6, "changed", 7), 0);
  ASSERT_TRUE(mm_read(r, file->stream_of(r)));
  EXPECT_EQ(r->record, address);
  r->record = own;
}

// Record images come from chunks: a deleted record's image serves the next
// write, except after a delete in locate mode, whose caller may still look
// at the bytes it read. A scratch drops the chunks with the data pool, and
// the next write takes a chunk of the new pool.
TEST_F(MemoryFileRecords, DeletedRecordsImagesServeLaterWritesButNotAfterLocateMode) {
  for (uint32_t id = 1; id <= 40; ++id) ASSERT_TRUE(write_record(w, rec(id, "AA", "r" + std::to_string(id))));
  arb* r = file->open_stream();
  uint8_t* own = r->record;
  auto located = [&](uint32_t id) -> const uint8_t* {
    auto key = u32_key(id);
    r->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer | arb_mode::kLocate;
    r->key = key.data();
    r->key_length = 4;
    r->key_number = 0;
    const uint8_t* at = mm_read(r, file->stream_of(r)) ? r->record : nullptr;
    r->record = own;
    return at;
  };
  const uint8_t* kept = located(5);
  const uint8_t* freed = located(6);
  ASSERT_TRUE(kept && freed);
  ASSERT_TRUE(hold(w, 5));
  ASSERT_TRUE(delete_record(w, arb_mode::kLocate));
  ASSERT_TRUE(hold(w, 6));
  ASSERT_TRUE(delete_record(w));
  ASSERT_TRUE(write_record(w, rec(100, "BB", "new")));
  EXPECT_EQ(located(100), freed);
  EXPECT_EQ(std::vector<uint8_t>(kept, kept + 16), rec(5, "AA", "r5"));
  for (uint32_t id = 101; id <= 200; ++id) ASSERT_TRUE(write_record(w, rec(id, "CC")));
  const auto all = all_records(*file, 0);
  ASSERT_EQ(all.size(), 139u);
  for (const auto& record : all) {
    const uint32_t id = id_of(record);
    EXPECT_EQ(record, id <= 40 ? rec(id, "AA", "r" + std::to_string(id)) : id == 100 ? rec(100, "BB", "new") : rec(id, "CC"));
  }
  EXPECT_TRUE(mm_check_mfile(file->file()));

  ASSERT_TRUE(mm_scratch(w, file->stream_of(w)));
  ASSERT_TRUE(file->create(w));
  EXPECT_EQ(file->file()->free_images, nullptr);
  ASSERT_TRUE(write_record(w, rec(7, "DD", "again")));
  EXPECT_EQ(file->file()->images_in_chunks, 1u);
  EXPECT_EQ(located(7) + 16, file->file()->chunk_next);
  EXPECT_EQ(all_records(*file, 0), std::vector<std::vector<uint8_t>>{rec(7, "DD", "again")});
  EXPECT_EQ(reports.count(), 0u);
}

// A large file's chunks grow past a huge page and are laid on huge-page
// boundaries inside their blocks: every record still reads back as written,
// its image inside the file's memory and apart from every other record's,
// and a record read in locate mode keeps its address through a rewrite.
TEST_F(MemoryFileTest, RecordsOfChunksInHugePagesStayWholeAndApart) {
  constexpr uint16_t kLength = 4000;
  constexpr uint32_t kRecords = 2500;  // about 10 MB: chunks of 2 and 4 MB
  FileSpec spec;
  spec.name = "BIGRECS";
  spec.record_length = kLength;
  spec.keys = {{0, 0, {segment(0, 4, 3)}}};
  MemoryFileHarness file(spec);
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  auto big = [&](uint32_t id, uint8_t salt) {
    std::vector<uint8_t> r(kLength);
    for (uint32_t i = 0; i < kLength; ++i) r[i] = static_cast<uint8_t>(id * 31 + i * 7 + salt);
    put_u32(r.data(), 0, id);
    return r;
  };
  for (uint32_t id = 1; id <= kRecords; ++id) ASSERT_TRUE(write_record(w, big(id, 0)));
  arb* r = file.open_stream();
  uint8_t* own = r->record;
  std::vector<const uint8_t*> addresses;
  for (uint32_t id = 1; id <= kRecords; ++id) {
    auto key = u32_key(id);
    r->mode = arb_mode::kKeyEqual | arb_mode::kKeyFromBuffer | arb_mode::kLocate;
    r->key = key.data();
    r->key_length = 4;
    r->key_number = 0;
    ASSERT_TRUE(mm_read(r, file.stream_of(r))) << id;
    addresses.push_back(r->record);
  }
  r->record = own;
  std::vector<const uint8_t*> sorted = addresses;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], kLength) << i;
  const uint32_t last = kRecords;
  ASSERT_TRUE(read_key(w, 0, u32_key(last), arb_mode::kKeyEqual | arb_mode::kHold).has_value());
  ASSERT_TRUE(rewrite_record(w, big(last, 99)));
  EXPECT_EQ(std::memcmp(addresses[last - 1], big(last, 99).data(), kLength), 0);
  const auto all = all_records(file, 0);
  ASSERT_EQ(all.size(), kRecords);
  for (uint32_t id = 1; id <= kRecords; ++id) ASSERT_EQ(all[id - 1], big(id, id == last ? 99 : 0)) << id;
  EXPECT_TRUE(mm_check_mfile(file.file()));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MemoryFileRecords, LocateModeWriteTakesTheCallersBuffer) {
  std::vector<uint8_t> buffer = rec(7, "QQ", "mine");
  w->record = buffer.data();
  w->buffer_size = 16;
  w->mode = arb_mode::kLocate;
  ASSERT_TRUE(mm_write(w, file->stream_of(w)));
  buffer[6] = 'M';  // the file sees the caller's buffer
  EXPECT_EQ(all_records(*file, 0)[0][6], 'M');
}

TEST_F(MemoryFileRecords, CloseAndScratch) {
  for (uint32_t id = 1; id <= 5; ++id) ASSERT_TRUE(write_record(w, rec(id)));
  arb* r = file->open_stream();
  ASSERT_TRUE(start_key(r, 0, {}, arb_mode::kFirst));
  ASSERT_TRUE(read_next(r));
  ASSERT_TRUE(hold(w, 3));
  EXPECT_EQ(file->file()->open_count, 1u);
  // A second create reports the file exists and changes nothing.
  EXPECT_TRUE(file->create(r));
  EXPECT_EQ(r->status, kFmAlreadyCreated);
  EXPECT_EQ(file->file()->record_count, 5u);
  // The last close with 0x200 scratches the file.
  w->mode = arb_mode::kRemoveFile;
  ASSERT_TRUE(mm_close(w, file->stream_of(w)));
  w->mode = arb_mode::kRemoveFile;
  ASSERT_TRUE(mm_close(w, file->stream_of(w)));
  EXPECT_EQ(file->file()->open_count, 0u);
  EXPECT_FALSE(mm_exists(r, file->stream_of(r)));
  EXPECT_EQ(r->status, kFmFileNotFound);
  EXPECT_FALSE(mm_phys_open(r, file->stream_of(r)));
  EXPECT_EQ(r->status, kFmFileNotFound);
  // Streams lost their positions and holds with the records.
  EXPECT_FALSE(read_next(r));
  EXPECT_EQ(r->status, kFmNotPositioned);
  EXPECT_FALSE(delete_record(w));
  EXPECT_EQ(w->status, kFmNotHeld);
  // Created again, the pages are reused and record ids go on.
  ASSERT_TRUE(file->create(w));
  const uint32_t pages = file->file()->page_count;
  ASSERT_TRUE(write_record(w, rec(1)));
  EXPECT_EQ(get_u32(w->position, 0), 6u);
  EXPECT_EQ(file->file()->page_count, pages);
  EXPECT_EQ(ids(all_records(*file, 1)), std::vector<uint32_t>{1});
  EXPECT_TRUE(mm_check_mfile(file->file()));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MemoryFileRecords, CloseAllDropsEveryHoldAndStream) {
  ASSERT_TRUE(write_record(w, rec(1)));
  arb* r = file->open_stream();
  ASSERT_TRUE(hold(r, 1));
  w->mode = arb_mode::kCloseAll;
  ASSERT_TRUE(mm_close(w, file->stream_of(w)));
  EXPECT_EQ(file->stream_of(r)->state, kStrmNotOpened);
  EXPECT_EQ(file->physical.opened, 0);
  EXPECT_FALSE(mm_release(r, file->stream_of(r)));
}

// Variable-length records keep only their leading bytes; a read gives back
// the full length with the trimmed bytes from the default record.
TEST_F(MemoryFileTest, VariableLengthRecordsAreTrimmedAndPaddedBack) {
  std::vector<uint8_t> image(40, '.');
  FileSpec spec;
  spec.name = "VARLEN";
  spec.record_length = 40;
  spec.variable = true;
  spec.image = image.data();
  spec.keys = {{0, 0, {segment(0, 4, 8)}}};
  MemoryFileHarness file(spec);
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  std::vector<uint8_t> r(40, '.');
  std::memcpy(r.data(), "K001abc", 7);
  ASSERT_TRUE(write_record(w, r));
  // Trimming stops at the default bytes, never below the key's end.
  std::vector<uint8_t> all_default(40, '.');
  std::memcpy(all_default.data(), "K002", 4);
  ASSERT_TRUE(write_record(w, all_default));
  const auto back = all_records(file, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], r);
  EXPECT_EQ(back[1], all_default);
  const MemoryKey* key = key_of(file.file(), 0);
  const RecordSlot* first = mib_entries(static_cast<mib*>(key->blocks.first))[0];
  const RecordSlot* second = mib_entries(static_cast<mib*>(key->blocks.first))[1];
  EXPECT_EQ(first->stored_length, 7u);
  EXPECT_EQ(first->logical_length, 40u);
  EXPECT_EQ(second->stored_length, 4u);
  // An explicit length is kept as given.
  std::vector<uint8_t> short_rec(40, 'x');
  std::memcpy(short_rec.data(), "K003", 4);
  ASSERT_TRUE(write_record(w, short_rec, 0, 10));
  const auto third = all_records(file, 0)[2];
  EXPECT_EQ(third.size(), 10u);
}

// The keys are read from the caller's record: a variable-length record that
// ends before a key segment does is refused, by write and rewrite, instead
// of read past its end.
TEST_F(MemoryFileTest, AVariableLengthRecordShorterThanItsKeysIsRefused) {
  FileSpec spec;
  spec.name = "VARKEY";
  spec.record_length = 40;
  spec.variable = true;
  spec.keys = {{0, 0, {segment(20, 8, 8)}}};
  MemoryFileHarness file(spec);
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  // A buffer of 10 bytes, and a length of 10 in a larger buffer.
  EXPECT_FALSE(write_record(w, std::vector<uint8_t>(10, 'a')));
  EXPECT_EQ(w->status, kFmNotFound);
  EXPECT_FALSE(write_record(w, std::vector<uint8_t>(40, 'b'), 0, 10));
  EXPECT_TRUE(reports.contains("mm_write() - record too short"));
  EXPECT_TRUE(all_records(file, 0).empty());

  std::vector<uint8_t> whole(40, 'c');
  ASSERT_TRUE(write_record(w, whole, 0, 28));  // the key's end is enough
  ASSERT_TRUE(read_key(w, 0, std::vector<uint8_t>(8, 'c'), arb_mode::kKeyEqual | arb_mode::kHold));
  EXPECT_FALSE(rewrite_record(w, std::vector<uint8_t>(27, 'd')));
  EXPECT_TRUE(reports.contains("mm_rewrite() - record too short"));
  EXPECT_EQ(all_records(file, 0), (std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(28, 'c')}));
}

// In a file without keys, deleted records leave empty slots; sequential
// reads pass over them and writes reuse the most recently freed slot.
TEST_F(MemoryFileTest, KeylessFilesReadPastEmptySlots) {
  FileSpec spec;
  spec.name = "NOKEYS";
  spec.size_hint = 3;
  MemoryFileHarness file(spec);
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  for (uint32_t id = 1; id <= 7; ++id) ASSERT_TRUE(write_record(w, rec(id)));
  arb* d = file.open_stream();
  for (uint32_t number : {1, 4, 5}) {
    d->record_address = number;
    d->mode = arb_mode::kKeyEqual | arb_mode::kHold;
    ASSERT_TRUE(mm_read(d, file.stream_of(d)));
    ASSERT_TRUE(delete_record(d));
  }
  EXPECT_EQ(ids(all_records(file, 0)), (std::vector<uint32_t>{2, 3, 6, 7}));
  // Positioning on an empty record number finds nothing.
  d->record_address = 4;
  d->mode = arb_mode::kKeyEqual;
  EXPECT_FALSE(mm_read(d, file.stream_of(d)));
  EXPECT_EQ(d->status, kFmNotFound);
  d->record_address = 3;
  d->mode = 0;
  ASSERT_TRUE(mm_start(d, file.stream_of(d)));
  EXPECT_EQ(id_of(*read_next(d)), 3u);
  EXPECT_EQ(id_of(*read_next(d)), 6u);
  ASSERT_TRUE(write_record(w, rec(8)));
  EXPECT_EQ(get_u32(w->position, 4), 4u);  // record number 5's slot, freed last
  EXPECT_EQ(ids(all_records(file, 0)), (std::vector<uint32_t>{2, 3, 8, 6, 7}));
}

// A file of exact images (a compiled process's constants: records of up to
// 32,767 bytes, written once, most a few bytes long) keeps each record at
// its own length; a rewrite that lengthens a record, and a delete, still
// leave every record as written.
TEST_F(MemoryFileTest, ExactImagesHoldEachRecordAtItsOwnLength) {
  FileSpec spec;
  spec.name = "CONSTS";
  spec.record_length = 32767;
  spec.variable = true;
  spec.exact_images = true;
  MemoryFileHarness file(spec);
  arb* w = file.open_stream();
  ASSERT_TRUE(file.create(w));
  std::vector<std::vector<uint8_t>> expected;
  for (uint16_t length : {5, 100, 3, 2000}) {
    std::vector<uint8_t> r(length, static_cast<uint8_t>('a' + expected.size()));
    ASSERT_TRUE(write_record(w, r, 0, length));
    expected.push_back(r);
  }
  EXPECT_EQ(all_records(file, 0), expected);
  for (uint32_t number = 1; number <= 4; ++number) {
    const RecordSlot* slot = slot_at(file.file(), number - 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_LT(slot->capacity, expected[number - 1].size() + 16) << "record " << number;
  }
  // Record 1 lengthened to 300 bytes, record 3 deleted, one more written.
  arb* d = file.open_stream();
  d->record_address = 1;
  d->mode = arb_mode::kKeyEqual | arb_mode::kHold;
  ASSERT_TRUE(mm_read(d, file.stream_of(d)));
  ASSERT_TRUE(rewrite_record(d, std::vector<uint8_t>(300, 'z')));
  d->record_address = 3;
  d->mode = arb_mode::kKeyEqual | arb_mode::kHold;
  ASSERT_TRUE(mm_read(d, file.stream_of(d)));
  ASSERT_TRUE(delete_record(d));
  ASSERT_TRUE(write_record(w, std::vector<uint8_t>(7, 'q'), 0, 7));
  expected[0] = std::vector<uint8_t>(300, 'z');
  expected[2] = std::vector<uint8_t>(7, 'q');
  EXPECT_EQ(all_records(file, 0), expected);
}

}  // namespace
}  // namespace vorn::test
