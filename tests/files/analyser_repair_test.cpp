// Verify finds the damage a failure leaves in an index, and the repair
// ("-vr=") rebuilds the indexes from the data file and frees records whose
// add never completed, so that the file verifies again with every record.
#include <functional>
#include <string>
#include <vector>

#include "record_file_fixture.h"
#include "support/program_run.h"
#include "versioned_records.h"

namespace vorn::test {
namespace {

// The seek of record number n (in file order) of a data file's bytes.
uint32_t record_seek(const std::vector<uint8_t>& d, int n) {
  uint32_t at = 512;
  for (int i = 0; i < n; ++i) at += 16 + le16(d, at + 2);
  return at;
}

class AnalyserRepair : public RecordFileTest {
 protected:
  ProgramRun vorn(const std::string& args) { return run_program_with_input(VORN_BINARY, args, "", root_.path()); }
  // 40 records; index 1 (18 keys a page) has a root above its leaves.
  void build() {
    ASSERT_EQ(open(0, 0), kBrfNoFile);
    ASSERT_EQ(attach_versioned_indexes(access_, true), kBrfOk);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(add(access_, versioned_record(k, 0)), kBrfOk);
    close();
    fd_cache_shutdown();
  }
  // The file closed and gone, for the next case of a table.
  void discard() {
    close();
    fd_cache_shutdown();
    std::remove(dat().c_str());
    std::remove(key().c_str());
  }
  int records_in_key_order(int index) {
    fd_cache_shutdown();
    OpenedFile o(path_);
    if (!o.access) return -1;
    brf_slct_key(o.access, index);
    std::vector<uint8_t> buf(400);
    uint32_t len = 0;
    int n = 0;
    for (uint16_t st = brf_read_first(o.access, buf.data(), 400, &len); st == kBrfOk;
         st = brf_read_next(o.access, buf.data(), 400, &len))
      ++n;
    return n;
  }
};

struct Damage {
  const char* what;
  std::function<void(const std::string& dat, const std::string& key)> apply;
  int records_after;  // what the repaired file holds
  int freed;
};

TEST_F(AnalyserRepair, VerifyFailsOnIndexDamageAndTheRepairBringsTheFileBack) {
  const Damage cases[] = {
      {"an index entry to a record whose add never completed",
       [](const std::string& dat, const std::string& key) {
         std::vector<uint8_t> d = read_bytes(dat);
         d[record_seek(d, 5)] = 2;  // flags: not yet live
         write_bytes(dat, d);
       },
       39, 1},
      {"a leaf that is its own parent",
       [](const std::string& dat, const std::string& key) {
         std::vector<uint8_t> k = read_bytes(key);
         const uint32_t root = le32(k, 16 + 72);
         const uint32_t leaf = le32(k, root + 8);
         set32(k, leaf, leaf);
         write_bytes(key, k);
       },
       40, 0},
      {"a key gone from an index page",
       [](const std::string& dat, const std::string& key) {
         std::vector<uint8_t> k = read_bytes(key);
         const uint32_t root = le32(k, 16);  // index 0: one page
         set16(k, root + 4, uint16_t(le16(k, root + 4) - 1));
         write_bytes(key, k);
       },
       40, 0},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    c.apply(dat(), key());
    ProgramRun r = vorn("-v=t");
    EXPECT_EQ(r.status, 1);
    r = vorn("-vr=t");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "t:  " + std::to_string(c.freed) + " unfinished records freed, indexes rebuilt\n");
    EXPECT_EQ(vorn("-v=t").status, 0);
    EXPECT_EQ(records_in_key_order(0), c.records_after);
    EXPECT_EQ(records_in_key_order(1), c.records_after);
    const DataFileReport data = check_data_file(dat());
    EXPECT_EQ(data.error, "");
    discard();
  }
}

// A damaged index header: the repair rebuilds every index from the
// definitions that still stand in the file, and refuses, changing nothing,
// when they cannot be read (rebuilding without them dropped every index and
// called the file repaired).
TEST_F(AnalyserRepair, ARepairOfADamagedIndexHeaderKeepsEveryIndexOrChangesNothing) {
  struct HeaderDamage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    bool definitions_kept;
  };
  const HeaderDamage cases[] = {
      {"a root past the end", [](std::vector<uint8_t>& k) { set32(k, 16 + 72, 1u << 30); }, true},
      {"a page size of 0", [](std::vector<uint8_t>& k) { set16(k, 12, 0); }, true},
      {"an end-of-file seek between pages", [](std::vector<uint8_t>& k) { set32(k, 8, 1537); }, true},
      {"a free list into the middle of a page", [](std::vector<uint8_t>& k) { set32(k, 4, 1600); }, true},
      {"cut behind the definitions", [](std::vector<uint8_t>& k) { k.resize(16 + 2 * 72); }, true},
      {"an empty index file", [](std::vector<uint8_t>& k) { k.clear(); }, false},
      {"cut inside the definitions", [](std::vector<uint8_t>& k) { k.resize(16 + 72 + 10); }, false},
      {"an index count past the most", [](std::vector<uint8_t>& k) { k[14] = 200; }, false},
      {"a definition without segments", [](std::vector<uint8_t>& k) { k[16 + 72 + 5] = 0; }, false},
      {"a key length that is not its segments'", [](std::vector<uint8_t>& k) { set16(k, 16 + 6, 300); }, false},
  };
  for (const HeaderDamage& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    std::vector<uint8_t> k = read_bytes(key());
    c.apply(k);
    write_bytes(key(), k);
    const std::vector<uint8_t> data_before = read_bytes(dat());
    EXPECT_EQ(vorn("-v=t").status, 1);
    const ProgramRun r = vorn("-vr=t");
    if (c.definitions_kept) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(vorn("-v=t").status, 0);
      EXPECT_EQ(records_in_key_order(0), 40);
      EXPECT_EQ(records_in_key_order(1), 40);
    } else {
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("t:  Index file t.key holds no index definitions that can be read; nothing was changed\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(read_bytes(key()), k);
      EXPECT_EQ(vorn("-v=t").status, 1);
    }
    EXPECT_EQ(read_bytes(dat()), data_before);
    discard();
  }
}

// Verify follows the chains of free space: one that comes round again or
// leads into a live record or page would hand live data to the next add,
// yet the file passed.
TEST_F(AnalyserRepair, VerifyFailsAFreeChainThatLeadsIntoLiveDataOrComesRoundAgain) {
  struct ChainDamage {
    const char* what;
    std::function<void(std::vector<uint8_t>& d, std::vector<uint8_t>& k)> apply;
    std::string reason;
  };
  const ChainDamage cases[] = {
      {"sound", [](std::vector<uint8_t>&, std::vector<uint8_t>&) {}, ""},
      {"data free list to a live record", [](std::vector<uint8_t>& d, std::vector<uint8_t>&) { set32(d, 8, 512); },
       "the chain of free-record blocks is broken at seek 512"},
      {"a free-record block that is its own next",
       [](std::vector<uint8_t>& d, std::vector<uint8_t>&) {
         const uint32_t block = le32(d, 8);
         set32(d, block + 12, block);
       },
       "the chain of free-record blocks is broken at seek "},
      {"index free list to a root page",
       [](std::vector<uint8_t>&, std::vector<uint8_t>& k) { set32(k, 4, le32(k, 16)); },
       "the list of free index pages is broken at seek "},
  };
  for (const ChainDamage& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    ASSERT_EQ(open(0, 0), kBrfOk);
    std::string held;
    ASSERT_EQ(hold(5, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
    close();
    fd_cache_shutdown();
    std::vector<uint8_t> d = read_bytes(dat());
    std::vector<uint8_t> k = read_bytes(key());
    ASSERT_NE(le32(d, 8), 0u);  // a free-record block
    c.apply(d, k);
    write_bytes(dat(), d);
    write_bytes(key(), k);
    const ProgramRun r = vorn("-v=t");
    if (c.reason.empty()) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "t failed verification\n");
      EXPECT_EQ(r.err.rfind("t:  " + c.reason, 0), 0u) << r.err;
    }
    discard();
  }
}

// Every kind of damage the engine would refuse or read wrongly fails
// verify, one byte (or one field) at a time, in a keyed variable-length
// file with a free-record block (records 5 and 9 deleted, of two lengths:
// slots 0 and 1). A file that fails no check passes.
TEST_F(AnalyserRepair, VerifyFailsEveryKindOfDamage) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    std::function<void(Bytes& d, Bytes& k)> apply;
  };
  // Record n's seek, length and the free-record block's data.
  const auto at = [](const Bytes& d, int n) { return record_seek(d, n); };
  const auto length = [&](const Bytes& d, int n) { return le16(d, at(d, n) + 2); };
  const auto slots = [](const Bytes& d) { return le32(d, 8) + 12; };
  const auto root = [](const Bytes& k, int index) { return le32(k, 16 + size_t(index) * 72); };
  const Case cases[] = {
      {"a live record made deleted", [&](Bytes& d, Bytes&) { d[at(d, 3)] = 1; }},
      {"a live record marked as being added", [&](Bytes& d, Bytes&) { d[at(d, 3)] = 2; }},
      {"unknown flag bits", [&](Bytes& d, Bytes&) { d[at(d, 3)] |= 0x40; }},
      {"a record's age and flags both", [&](Bytes& d, Bytes&) { d[at(d, 3)] = 3; }},
      {"a length byte", [&](Bytes& d, Bytes&) { d[at(d, 3) + 2] ^= 1; }},
      {"a seek field byte", [&](Bytes& d, Bytes&) { d[at(d, 3) + 4] ^= 1; }},
      {"a record-number field", [&](Bytes& d, Bytes&) { set32(d, at(d, 3) + 8, 7); }},
      {"the last record's number", [&](Bytes& d, Bytes&) { set32(d, at(d, 39) + 8, 77); }},
      {"a trailer byte", [&](Bytes& d, Bytes&) { d[at(d, 3) + 12 + length(d, 3) + 1] ^= 1; }},
      {"a free-block slot naming a live record", [&](Bytes& d, Bytes&) { set32(d, slots(d) + 4, at(d, 0)); }},
      {"a free-block slot emptied", [&](Bytes& d, Bytes&) { set32(d, slots(d) + 4, 0); }},
      {"a free-block slot's length", [&](Bytes& d, Bytes&) { d[slots(d) + 332] ^= 1; }},
      {"a deleted record's chain", [&](Bytes& d, Bytes&) { set32(d, le32(d, slots(d) + 4) + 4, at(d, 2)); }},
      {"the data header's unused bytes", [](Bytes& d, Bytes&) { d[100] = 1; }},
      {"the data file cut short", [](Bytes& d, Bytes&) { d.resize(d.size() - 10); }},
      {"the key header's index count", [](Bytes&, Bytes& k) { k[14] = 1; }},
      {"the key header's byte after the count", [](Bytes&, Bytes& k) { k[15] = 1; }},
      {"the key header's unused bytes", [](Bytes&, Bytes& k) { k[1300] = 1; }},
      {"the key header's end of file", [](Bytes&, Bytes& k) { set32(k, 8, le32(k, 8) + 2048); }},
      {"a key segment's offset", [](Bytes&, Bytes& k) { k[16 + 72 + 8 + 2] ^= 1; }},
      {"a key segment's type", [](Bytes&, Bytes& k) { k[16 + 8] = 0x81; }},
      {"a key byte in an index page", [&](Bytes&, Bytes& k) { k[root(k, 0) + 16 + 7] ^= 1; }},
      {"a record seek in an index page", [&](Bytes& d, Bytes& k) { set32(k, root(k, 0) + 12, at(d, 7)); }},
      {"an index page's key count", [&](Bytes&, Bytes& k) { set16(k, root(k, 0) + 4, uint16_t(le16(k, root(k, 0) + 4) - 1)); }},
      {"keys of an index page out of order",
       [&](Bytes&, Bytes& k) {
         const uint32_t page = root(k, 0);
         for (int b = 0; b < 8; ++b) std::swap(k[page + 16 + b], k[page + 16 + 16 + b]);
         std::swap(k[page + 12], k[page + 12 + 16]);
         std::swap(k[page + 13], k[page + 13 + 16]);
         std::swap(k[page + 14], k[page + 14 + 16]);
         std::swap(k[page + 15], k[page + 15 + 16]);
       }},
      {"a leaf given a down pointer", [&](Bytes&, Bytes& k) { set32(k, le32(k, root(k, 1) + 8) + 8, root(k, 0)); }},
      {"the index file cut short", [](Bytes&, Bytes& k) { k.resize(k.size() - 100); }},
  };
  build();
  ASSERT_EQ(open(0, 0), kBrfOk);
  ASSERT_EQ(attach_versioned_indexes(access_, false), kBrfOk);
  for (int n : {5, 9}) {
    std::string held;
    ASSERT_EQ(hold(n, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  }
  close();
  fd_cache_shutdown();
  const Bytes sound_data = read_bytes(dat()), sound_key = read_bytes(key());
  ASSERT_EQ(le16(sound_data, slots(sound_data) + 332 + 2) != 0, true) << "two slots in use";
  ProgramRun r = vorn("-v=t");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes d = sound_data, k = sound_key;
    c.apply(d, k);
    write_bytes(dat(), d);
    write_bytes(key(), k);
    r = vorn("-v=t");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
  }
  // A variable-length file has no mark of its index in its header: without
  // its ".key" only its change page tells that it had one.
  write_bytes(dat(), sound_data);
  std::remove(key().c_str());
  r = vorn("-v=t");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "t:  Index file t.key is missing\n");
  r = vorn("-vr=t");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "t:  Index file t.key is missing; nothing was changed\n");
  EXPECT_EQ(read_bytes(dat()), sound_data);
}

// The repair of a file without index frees its unfinished records (it was
// refused as a file that could not be opened); a keyed file whose index
// file is gone is refused, naming it, and left as it was, where its header
// says it was keyed.
TEST_F(AnalyserRepair, ARepairWorksOnAFileWithoutIndexAndRefusesAKeyedOneThatLostIt) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  for (const char* r : {"one", "two", "three"}) ASSERT_EQ(add(r), kBrfOk);
  close();
  fd_cache_shutdown();
  std::vector<uint8_t> d = read_bytes(dat());
  d[record_seek(d, 1)] = 2;  // its add never completed
  write_bytes(dat(), d);
  ProgramRun r = vorn("-vr=t");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "t:  1 unfinished records freed\n");
  EXPECT_EQ(vorn("-v=t").status, 0);
  std::remove(dat().c_str());

  // Keyed as far as the header can tell: a fixed-length file, or a
  // variable-length one an earlier build marked (flags 6).
  for (const uint32_t record_length : {12u, 0u}) {
    SCOPED_TRACE(record_length ? "fixed-length" : "variable-length marked keyed");
    ASSERT_EQ(open(0, record_length), kBrfNoFile);
    bt_keydef k = byte_key({{0, 4}});
    ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
    for (const char* text : {"aaaa record.", "bbbb record."}) ASSERT_EQ(add(text), kBrfOk);
    close();
    fd_cache_shutdown();
    std::remove(key().c_str());
    std::vector<uint8_t> keyed = read_bytes(dat());
    if (!record_length) keyed[0] = 6;
    write_bytes(dat(), keyed);
    r = vorn("-vr=t");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t:  Index file t.key is missing; nothing was changed\n");
    EXPECT_EQ(read_bytes(dat()), keyed);
    discard();
  }
}

}  // namespace
}  // namespace vorn::test
