// Memory files: saving a whole file to an open file and loading it back.
#include <gtest/gtest.h>

#include <cstring>

#include "files/driver_interface/record_calls.h"
#include "memory_file_test_records.h"

namespace vorn::test {
namespace {

class MemoryFileSave : public MemoryFileTest {
 protected:
  void SetUp() override {
    MemoryFileTest::SetUp();
    FileSpec stream_spec;  // the save stream: a keyless variable-length file
    stream_spec.name = "STREAM";
    stream_spec.record_length = 64;
    stream_spec.variable = true;
    stream = std::make_unique<MemoryFileHarness>(stream_spec);
    out = stream->open_stream();
    ASSERT_TRUE(stream->create(out));
  }
  void TearDown() override {
    record_calls = direct_record_calls();
    loaded.reset();
    source.reset();
    stream.reset();
  }
  // Makes the file that loads create: a new memory file of the given spec.
  MemoryFileLoad load_into(const FileSpec& spec) {
    MemoryFileLoad load;
    load.create = [this, spec](uint32_t size_hint, uint32_t&, uint32_t&) -> arb* {
      FileSpec s = spec;
      s.size_hint = size_hint;
      loaded = std::make_unique<MemoryFileHarness>(s);
      arb* made = loaded->open_stream();
      return loaded->create(made) ? made : nullptr;
    };
    return load;
  }
  arb* reader_on_stream() {
    arb* in = stream->open_stream();
    in->mode = arb_mode::kFirst;
    mm_start(in, stream->stream_of(in));
    return in;
  }
  std::unique_ptr<MemoryFileHarness> stream, source, loaded;
  arb* out = nullptr;
};

TEST_F(MemoryFileSave, StreamHoldsTheCountThenTheRecordsInKeyOrder) {
  source = std::make_unique<MemoryFileHarness>(two_key_file());
  arb* w = source->open_stream();
  ASSERT_TRUE(source->create(w));
  for (uint32_t id : {30, 10, 20}) ASSERT_TRUE(write_record(w, rec(id, "GG")));
  ASSERT_TRUE(mm_save_fi(out, w));
  const auto saved = all_records(*stream, 0);
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[0], (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(saved[1], rec(10, "GG"));
  EXPECT_EQ(saved[2], rec(20, "GG"));
  EXPECT_EQ(saved[3], rec(30, "GG"));

  FileSpec target = two_key_file();
  target.name = "LOADED";
  MemoryFileLoad load = load_into(target);
  ASSERT_TRUE(mm_load_fi(load, reader_on_stream()));
  ASSERT_NE(load.result, nullptr);
  EXPECT_EQ(loaded->file()->n, 3u);  // the count is the size hint
  EXPECT_EQ(ids(all_records(*loaded, 0)), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(id_of(*read_next(load.result)), 10u);  // started at the first record
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MemoryFileSave, VariableLengthRecordsTravelWithTheirLength) {
  FileSpec spec;
  spec.name = "VARSRC";
  spec.record_length = 30;
  spec.variable = true;
  spec.keys = {{0, 0, {segment(0, 2, 8)}}};
  source = std::make_unique<MemoryFileHarness>(spec);
  arb* w = source->open_stream();
  ASSERT_TRUE(source->create(w));
  std::vector<uint8_t> a(30, 0), b(30, 0);
  std::memcpy(a.data(), "A1short", 7);
  std::memcpy(b.data(), "B2a longer record", 17);
  ASSERT_TRUE(write_record(w, a, 0, 7));
  ASSERT_TRUE(write_record(w, b, 0, 17));
  ASSERT_TRUE(mm_save_fi(out, w));
  const auto saved = all_records(*stream, 0);
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[1].size(), 7u);
  EXPECT_EQ(saved[2].size(), 17u);
  spec.name = "VARDST";
  MemoryFileLoad load = load_into(spec);
  ASSERT_TRUE(mm_load_fi(load, reader_on_stream()));
  const auto back = all_records(*loaded, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], std::vector<uint8_t>(a.begin(), a.begin() + 7));
  EXPECT_EQ(back[1], std::vector<uint8_t>(b.begin(), b.begin() + 17));
}

TEST_F(MemoryFileSave, EmptyFileSavesOnlyACountAndLoadsAsNoFile) {
  ASSERT_TRUE(mm_save_fi(out, nullptr));
  const auto saved = all_records(*stream, 0);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (std::vector<uint8_t>{0, 0, 0, 0}));
  bool created = false;
  MemoryFileLoad load;
  load.create = [&](uint32_t, uint32_t&, uint32_t&) -> arb* {
    created = true;
    return nullptr;
  };
  ASSERT_TRUE(mm_load_fi(load, reader_on_stream()));
  EXPECT_EQ(load.result, nullptr);
  EXPECT_FALSE(created);
}

// Reads that end before the count (here a record interface that stops after
// one record, as a scope would) make a save that cannot be loaded back: the
// save fails instead of reporting success.
TEST_F(MemoryFileSave, SaveWithFewerRecordsThanItsCountFails) {
  source = std::make_unique<MemoryFileHarness>(two_key_file());
  arb* w = source->open_stream();
  ASSERT_TRUE(source->create(w));
  for (uint32_t id : {1, 2, 3}) ASSERT_TRUE(write_record(w, rec(id)));
  static int reads_left;
  reads_left = 1;
  record_calls.read_next_rec = [](arb* access, uint16_t mode) -> uint8_t* {
    if (reads_left-- <= 0) return nullptr;
    return direct_record_calls().read_next_rec(access, mode);
  };
  EXPECT_FALSE(mm_save_fi(out, w));
  EXPECT_TRUE(reports.contains("record count mismatch"));
}

TEST_F(MemoryFileSave, LoadThatEndsEarlyRemovesWhatItMade) {
  // A stream that promises three records and holds one.
  uint8_t count[4] = {3, 0, 0, 0};
  ASSERT_TRUE(write_record(out, std::vector<uint8_t>(count, count + 4), 0, 4));
  ASSERT_TRUE(write_record(out, rec(1), 0, 16));
  MemoryFileLoad load = load_into(two_key_file());
  // The made file is closed with removal; after that its blocks are gone,
  // so the close itself is what the test sees.
  static arb* closed;
  static uint16_t closed_mode;
  closed = nullptr, closed_mode = 0;
  record_calls.close = [](arb* access, uint16_t mode) {
    closed = access, closed_mode = mode;
    return direct_record_calls().close(access, mode);
  };
  EXPECT_FALSE(mm_load_fi(load, reader_on_stream()));
  EXPECT_EQ(load.status, kFmNotFound);
  EXPECT_EQ(load.result, nullptr);
  EXPECT_NE(closed, nullptr);
  EXPECT_EQ(closed_mode, arb_mode::kRemoveFile);
}

TEST_F(MemoryFileSave, SaveOfAnArbWithoutStreamIsAnInternalError) {
  arb bare;
  EXPECT_FALSE(mm_save_fi(out, &bare));
  EXPECT_TRUE(reports.contains("mm_save_fi() - missing strm"));
}

}  // namespace
}  // namespace vorn::test
