// Record scopes: building the scope chain from its descriptors, judging
// requests (verify_pos_req) and records (chk_pos) against it, and the range
// key of a constant-field scope.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/keys/record_scopes.h"
#include "files/keys/scope_checks.h"
#include "key_test_fixture.h"

namespace vorn::test {
namespace {

// Record of 13 bytes:
//   0-2 code (field 1)   key 0
//   3-4 a (field 2), 5-6 b (field 3), 7-8 c (field 4)   key 1
//   9 group (field 5)    key 2, duplicates allowed
//   10-11 d (field 6)    key 3
//   12 flag (field 7)    in no key
constexpr uint16_t kModeByAddress = 0x0001, kModeKeyBuffer = 0x0002, kModeKeyEqual = 0x0008;

// Builds scope chains over a record layout with four keys and checks the verdicts drawn from them.
// create_fscb turns linked descriptors into a chain; verify_pos_req judges the key a caller asks
// for, and chk_pos the record a read delivered. Both answer 1 for inside the scope and 0 for
// refused or finished; 2 means that the request was moved to the range's start, or that the record
// is to be passed over. A test calls build() before access(), which takes the chain as it stands
// at that moment.
std::vector<KeyDef> scope_file_keys() {
  return {{0, '+', 0, {seg(0, 3, kSegChars, '+', 1)}},
          {1, '+', 0, {seg(3, 2, kSegChars, '+', 2), seg(5, 2, kSegChars, '+', 3), seg(7, 2, kSegChars, '+', 4)}},
          {2, '+', kKeyDup, {seg(9, 1, kSegChars, '+', 5)}},
          {3, '+', 0, {seg(10, 2, kSegChars, '+', 6)}}};
}

// A code must be three bytes, padded with spaces, or the fields after it shift: code C with two
// spaces gives 13 bytes ending in aabbccgddf.
std::string rec(const std::string& code, const std::string& abc = "aabbcc", char group = 'g',
                const std::string& d = "dd", char flag = 'f') {
  return code + abc + group + d + flag;
}

// A key range descriptor on raw values.
scb range(uint8_t key, const char* low, const char* high, uint8_t flags = 0, uint8_t high_flags = 0) {
  scb s;
  s.type = kScbKeyRange;
  s.key_number = key;
  s.flags = flags;
  s.high_flags = high_flags;
  // Null leaves a bound unset, while an empty text gives a pointer with length 0; the tests need
  // both forms, as either must end up as no bound.
  if (low) {
    s.low = reinterpret_cast<const uint8_t*>(low);
    s.low_length = static_cast<uint16_t>(std::strlen(low));
  }
  if (high) {
    s.high = reinterpret_cast<const uint8_t*>(high);
    s.high_length = static_cast<uint16_t>(std::strlen(high));
  }
  return s;
}

// A constant-field descriptor; the values string lists the fields' values in order.
scb constants(const std::vector<ScopeField>& fields, const char* values) {
  scb s;
  s.type = kScbConstFields;
  s.field_count = static_cast<uint16_t>(fields.size());
  // Only pointers are stored, so the vector and the values must stay alive as long as the
  // descriptor is in use.
  s.fields = fields.data();
  s.const_length = static_cast<uint16_t>(std::strlen(values));
  s.consts = reinterpret_cast<const uint8_t*>(values);
  return s;
}

// Each triple is field number, record offset and length. The first four match a key segment
// exactly; kFlag lies in no key, so it can reject records but cannot bound a reading.
const ScopeField kA{2, 3, 2}, kB{3, 5, 2}, kC{4, 7, 2}, kGroup{5, 9, 1}, kFlag{7, 12, 1};

// Holds one chain at a time, so a pointer from build() is dead after the next build().
class RecordScopes : public ::testing::Test {
 protected:
  ~RecordScopes() override { free_fscb_chain(chain); }

  // Builds the chain of the descriptors, linked in the order given.
  fscb* build(std::vector<scb> descriptors) {
    for (size_t i = 0; i + 1 < descriptors.size(); ++i) descriptors[i].next = &descriptors[i + 1];
    free_fscb_chain(chain);
    chain = create_fscb(descriptors.data(), file.keys(), fm_test_pool());
    return chain;
  }

  KeyAccess access(uint8_t key_number = 0) {
    KeyAccess a;
    a.file_keys = &file.keys();
    a.scopes = chain;
    a.stream_state = 3;
    a.start_key_number = key_number;
    a.key_number = key_number;
    // The address is taken now and a later set_record may move the bytes, so the record has to be
    // set first.
    a.record = record.data();
    return a;
  }

  void set_record(const std::string& r) { record.assign(r.begin(), r.end()); }

  // The engine starts afresh before the file's keys are built in its pools
  // (a restart after them would free them under the file).
  struct FreshEngine {
    FreshEngine() { fresh_engine(); }
  } fresh;
  KeyedFile file{scope_file_keys()};
  fscb* chain = nullptr;
  std::vector<uint8_t> record;
};

std::string text(const uint8_t* p, size_t n) { return p ? std::string(p, p + n) : std::string("<none>"); }

// ---- building the chain ----

TEST_F(RecordScopes, KeyRangeFromRawValues) {
  struct Case {
    const char* what;
    scb s;
    uint8_t flags, high_flags;
    const char* low;
    const char* high;
  };
  // The masks leave 0x10 and 0x08 in flags and 0x10 in high_flags: 0xF7 becomes 0x10, 0xFF becomes
  // 0x18. Without a high value its flags are dropped too, so 0x10 becomes 0.
  const Case cases[] = {
      {"both bounds, flags masked", range(0, "B  ", "D  ", 0xF7, 0xFF), 0x10, 0x10, "B  ", "D  "},
      {"prefix flag drops the high value", range(0, "AB", "D  ", 0xFF, 0xFF), 0x18, 0x00, "AB", nullptr},
      {"no low value", range(0, nullptr, "D  ", 0, 0x10), 0, 0x10, nullptr, "D  "},
      {"no high value: no upper flags", range(0, "B  ", nullptr, 0, 0x10), 0, 0, "B  ", nullptr},
      {"a value of no bytes is no bound", range(0, "", "", 0, 0x10), 0, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    fscb* f = build({c.s});
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(f->type, kFscbKeyRange) << c.what;
    EXPECT_EQ(f->next, nullptr);
    EXPECT_EQ(f->range.flags, c.flags) << c.what;
    EXPECT_EQ(f->range.high_flags, c.high_flags) << c.what;
    EXPECT_EQ(text(f->range.low, f->range.low_length), c.low ? c.low : "<none>") << c.what;
    EXPECT_EQ(text(f->range.high, f->range.high_length), c.high ? c.high : "<none>") << c.what;
    if (f->range.low) {
      EXPECT_NE(f->range.low, c.s.low) << "copied, not shared";
    }
  }
}

TEST_F(RecordScopes, KeyRangeFromRecordImages) {
  const std::string low = rec("XXX", "a1b1c1"), high = rec("XXX", "a9b9c9");
  scb s = range(1, nullptr, nullptr, 0, 0x10);
  s.type = kScbImageRange;
  // No lengths are given for images; they come from key 1, whose segments cover bytes 3 to 8, so
  // XXX stays out and the low bound is a1b1c1.
  s.low = reinterpret_cast<const uint8_t*>(low.data());
  s.high = reinterpret_cast<const uint8_t*>(high.data());
  s.high_end_offset = 5;  // the first byte of field b: the bound ends there
  fscb* f = build({s});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text(f->range.low, f->range.low_length), "a1b1c1");
  EXPECT_EQ(text(f->range.high, f->range.high_length), "a9b");
  EXPECT_EQ(f->range.high_flags, 0x10);
}

TEST_F(RecordScopes, QueryAndConstantFieldScopesInChainOrder) {
  const std::vector<ScopeField> fields{kA, kB, kFlag};
  const char query_fields[] = "QRY-FIELDS";
  scb q;
  q.type = kScbQuery;
  q.query = query_fields;
  q.query_length = 10;
  fscb* f = build({range(0, "B  ", nullptr), constants(fields, "aabbf"), q});
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->next, nullptr);
  ASSERT_NE(f->next->next, nullptr);
  EXPECT_EQ(f->next->next->next, nullptr);
  EXPECT_EQ(f->type, kFscbKeyRange);

  const fscb& c = *f->next;
  EXPECT_EQ(c.type, kFscbConstFields);
  ASSERT_EQ(c.fixed.field_count, 3);
  EXPECT_EQ(c.fixed.segments[0], (CompareSegment{3, 2, kPartBytes, '+'}));
  EXPECT_EQ(c.fixed.segments[1], (CompareSegment{5, 2, kPartBytes, '+'}));
  EXPECT_EQ(c.fixed.segments[2], (CompareSegment{12, 1, kPartBytes, '+'}));
  EXPECT_EQ(c.fixed.fields[2].field_number, 7);
  EXPECT_EQ(text(c.fixed.values, c.fixed.const_length), "aabbf");
  // The range key depends on the key being read, so it is left for bld_range_key to build; its
  // buffer exists from the start and is separate from the values.
  EXPECT_FALSE(c.fixed.range_key_built);
  EXPECT_NE(c.fixed.range_key, nullptr);
  EXPECT_NE(c.fixed.range_key, c.fixed.values);

  const fscb& qs = *f->next->next;
  EXPECT_EQ(qs.type, kFscbQuery);
  EXPECT_EQ(text(qs.query.fields, qs.query.length), "QRY-FIELDS");
}

TEST_F(RecordScopes, RefusedDescriptorsLeaveNothingBehind) {
  const std::vector<ScopeField> fields{kA, kB};
  scb bad_type = range(0, "B  ", nullptr);
  bad_type.type = 5;
  struct Case {
    const char* what;
    scb s;
    const char* report;
  };
  const Case cases[] = {
      {"unknown type", bad_type, "create_fscb() - invalid SCB type"},
      {"unknown key", range(9, "B  ", nullptr), "create_fscb() - invalid key number 9"},
      {"constants shorter than their fields", constants(fields, "aab"),
       "create_fscb() - constant values do not cover their fields"},
  };
  for (const Case& c : cases) {
    // The refused descriptor comes second, after a valid one, so the block count also shows
    // whether the first scope is given back.
    CapturedReports reports;
    const size_t blocks = fm_test_pool()->blocks;
    EXPECT_EQ(build({range(0, "A  ", nullptr), c.s}), nullptr) << c.what;
    EXPECT_EQ(reports.texts(), std::vector<std::string>{c.report}) << c.what;
    EXPECT_EQ(fm_test_pool()->blocks, blocks) << c.what;
  }
  EXPECT_EQ(create_fscb(nullptr, file.keys(), fm_test_pool()), nullptr);
}

// ---- judging requests ----

struct RequestCase {
  const char* what;
  uint16_t mode;
  std::string key;      // key buffer (mode 0x0002) or the record's code
  uint8_t expected;
  std::string moved_to;  // the key buffer afterwards, for 2
  uint32_t status;
};

TEST_F(RecordScopes, RequestsAgainstKeyRanges) {
  struct Range {
    const char* name;
    scb s;
    std::vector<RequestCase> cases;
  };
  const uint16_t kb = kModeKeyBuffer;
  // Below an ordinary range the request is moved to the low bound; above it there is nothing to
  // read, and kModeKeyEqual changes only the status of that refusal. An exclusive low bound
  // answers 2 for its own key although the key bytes stay the same, which tells this case from a
  // plain 1. A prefix scope moves nothing: AA, below AB, is refused like AC.
  const std::vector<Range> ranges = {
      {"B..D inclusive", range(0, "B  ", "D  "),
       {{"below: moved to the low key", kb, "A  ", 2, "B  ", 0},
        {"inside", kb, "C  ", 1, "", 0},
        {"on the low key", kb, "B  ", 1, "", 0},
        {"on the high key", kb, "D  ", 1, "", 0},
        {"above", kb, "E  ", 0, "", kStatusNoFurther},
        {"above, key must be equal", kb | kModeKeyEqual, "E  ", 0, "", kStatusNotFound},
        {"partial request below", kb, "A", 2, "B  ", 0},
        {"from the record, below", 0, "A  ", 2, "B  ", 0}}},
      {"high exclusive", range(0, "B  ", "D  ", 0, kRangeHighExclusive),
       {{"on the high key", kb, "D  ", 0, "", kStatusNoFurther}, {"just below it", kb, "CZZ", 1, "", 0}}},
      {"low exclusive", range(0, "B  ", "D  ", kRangeLowExclusive),
       {{"on the low key: moved past it", kb, "B  ", 2, "B  ", 0}, {"inside", kb, "BA ", 1, "", 0}}},
      {"prefix AB", range(0, "AB", nullptr, kRangePrefix),
       {{"begins with AB", kb, "ABZ", 1, "", 0},
        {"above", kb, "AC ", 0, "", kStatusNoFurther},
        {"below is refused too", kb, "AA ", 0, "", kStatusNoFurther},
        {"the bare prefix", kb, "AB", 1, "", 0}}},
      {"low bound only", range(0, "M  ", nullptr),
       {{"far above", kb, "ZZZ", 1, "", 0}, {"below", kb, "AAA", 2, "M  ", 0}}},
  };
  for (const Range& r : ranges) {
    fscb* f = build({r.s});
    ASSERT_NE(f, nullptr) << r.name;
    for (const RequestCase& c : r.cases) {
      std::vector<uint8_t> key(c.key.begin(), c.key.end());
      // In key buffer mode the record holds ###, which sorts below every bound here, so a key
      // taken from the record instead would fail the inside cases.
      set_record(rec((c.mode & kb) ? "###" : c.key));
      KeyAccess a = access(0);
      a.mode = c.mode;
      a.key = key.data();
      a.key_length = static_cast<uint16_t>(key.size());
      const uint8_t result = verify_pos_req(a, f);
      EXPECT_EQ(result, c.expected) << r.name << ": " << c.what;
      EXPECT_EQ(a.status, c.status) << r.name << ": " << c.what;
      EXPECT_EQ(a.stream_state, result == 0 ? 1 : 3) << r.name << ": " << c.what;
      if (result == 2) {
        EXPECT_EQ(text(a.key, a.key_length), c.moved_to) << r.name << ": " << c.what;
      }
    }
  }
}

TEST_F(RecordScopes, RequestsAgainstConstantFields) {
  const std::vector<ScopeField> fields{kA, kB, kFlag};
  // For key 1 the scope gives the range key aabb; kFlag is in no key and has no part in it. A
  // request is compared over those four bytes: aabbzz is equal, aaaazz lies below and is moved,
  // aaccaa is above and refused. The refusal sets kStatusNotFound even without kModeKeyEqual.
  fscb* f = build({constants(fields, "aabbf")});
  ASSERT_NE(f, nullptr);
  const RequestCase cases[] = {
      {"leading fields equal", kModeKeyBuffer, "aabbzz", 1, "", 0},
      {"below: moved to the range key", kModeKeyBuffer, "aaaazz", 2, "aabb", 0},
      {"above", kModeKeyBuffer, "aaccaa", 0, "", kStatusNotFound},
      {"a partial request short of the range key lies below it", kModeKeyBuffer, "aa", 2, "aabb", 0},
      {"from the record", 0, "", 1, "", 0},
  };
  for (const RequestCase& c : cases) {
    std::vector<uint8_t> key(c.key.begin(), c.key.end());
    set_record(rec("XXX", "aabbcc"));
    KeyAccess a = access(1);
    a.mode = c.mode;
    a.key = key.data();
    a.key_length = static_cast<uint16_t>(key.size());
    const uint8_t result = verify_pos_req(a, f);
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.stream_state, 3) << c.what << ": a constant-field refusal leaves the stream alone";
    if (result == 2) {
      EXPECT_EQ(text(a.key, a.key_length), c.moved_to) << c.what;
    }
  }
  // A key whose leading field the scope does not fix: any request is taken.
  std::vector<uint8_t> key{'z', 'z'};
  KeyAccess a = access(3);
  a.mode = kModeKeyBuffer;
  a.key = key.data();
  a.key_length = 2;
  EXPECT_EQ(verify_pos_req(a, f), 1);
}

TEST_F(RecordScopes, RequestWithoutStreamOrOnAQueryScope) {
  CapturedReports reports;
  scb q;
  q.type = kScbQuery;
  fscb* f = build({q});
  KeyAccess a = access(0);
  EXPECT_EQ(verify_pos_req(a, f), 0);
  // The scope is still a query, yet only the missing stream is reported, so the stream is checked
  // before the scope type.
  a.file_keys = nullptr;
  EXPECT_EQ(verify_pos_req(a, f), 0);
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"verify_pos_req() we should never get here!!!",
                                                       "verify_pos_req() - missing current stream"}));
}

// ---- judging records ----

struct RecordCase {
  const char* what;
  std::string record;
  uint8_t read_next;
  uint8_t start_key;
  uint16_t mode;
  uint16_t key_length;
  bool partial_end;
  uint8_t expected;
};

void judge_all(RecordScopes* t, KeyAccess base, const std::vector<RecordCase>& cases, const char* scope,
               std::vector<uint8_t>& record) {
  for (const RecordCase& c : cases) {
    record.assign(c.record.begin(), c.record.end());
    // A fresh copy for each case, so a status or state set by one verdict does not reach the next.
    KeyAccess a = base;
    a.record = record.data();
    a.start_key_number = c.start_key;
    a.mode = c.mode;
    a.key_length = c.key_length;
    // A set pointer marks the key in the record as partial, here ending after its first byte.
    a.partial_key_end = c.partial_end ? record.data() + 1 : nullptr;
    EXPECT_EQ(chk_pos(a, c.read_next), c.expected) << scope << ": " << c.what;
  }
}

TEST_F(RecordScopes, RecordsAgainstKeyRanges) {
  const uint16_t eq_kb = kModeKeyEqual | kModeKeyBuffer;
  // In read next, E stops a reading along key 0, because the codes after it are no lower; along
  // key 1 the codes come in no order and a later record may be inside. A direct read ends with 0
  // when no other record can answer it, by address or with the whole three-byte key, and with 2
  // when a shorter or not-equal key leaves others to try.
  fscb* f = build({range(0, "B  ", "D  ")});
  ASSERT_NE(f, nullptr);
  judge_all(this, access(0),
            {{"inside", rec("C  "), 1, 0, 0, 0, false, 1},
             {"below", rec("A  "), 1, 0, 0, 0, false, 2},
             {"past the range on the key being read", rec("E  "), 1, 0, 0, 0, false, 0},
             {"past the range, reading another key", rec("E  "), 1, 1, 0, 0, false, 2},
             // A read that lands outside the range: one record asked for, or more?
             {"read by address", rec("A  "), 0, 0, kModeByAddress, 0, false, 0},
             {"read not key-equal", rec("A  "), 0, 0, 0, 0, false, 2},
             {"key-equal, whole key from the buffer", rec("A  "), 0, 0, eq_kb, 3, false, 0},
             {"key-equal, partial key from the buffer", rec("A  "), 0, 0, eq_kb, 2, false, 2},
             {"key-equal, key from the record", rec("A  "), 0, 0, kModeKeyEqual, 0, false, 0},
             {"key-equal, partial key from the record", rec("A  "), 0, 0, kModeKeyEqual, 0, true, 2},
             {"read inside", rec("D  "), 0, 0, eq_kb, 3, false, 1}},
            "B..D", record);

  f = build({range(0, "B  ", "D  ", 0, kRangeHighExclusive)});
  judge_all(this, access(0), {{"equal to an exclusive high bound", rec("D  "), 1, 0, 0, 0, false, 0}},
            "high exclusive", record);

  // A record below the prefix is passed over, although a request below it is refused. AC stops the
  // reading only along key 0; key 3 does not order the codes.
  f = build({range(0, "AB", nullptr, kRangePrefix)});
  judge_all(this, access(0),
            {{"begins with AB", rec("ABQ"), 1, 0, 0, 0, false, 1},
             {"first record past the prefix, reading by that key", rec("AC "), 1, 0, 0, 0, false, 0},
             {"the same record, reading by another key", rec("AC "), 1, 3, 0, 0, false, 2},
             {"below the prefix", rec("AA "), 1, 0, 0, 0, false, 2}},
            "prefix AB", record);

  // Group a lies below m in both cases, with the same mode and key length; only the key being read
  // turns 2 into 0.
  f = build({range(2, "m", "p")});  // a key that allows duplicates
  judge_all(this, access(0),
            {{"key-equal read outside, the range key not being read", rec("XXX", "aabbcc", 'a'), 0, 0, eq_kb, 3,
              false, 2},
             {"key-equal read outside, reading that key", rec("XXX", "aabbcc", 'a'), 0, 2, eq_kb, 3, false, 0}},
            "duplicates", record);
}

TEST_F(RecordScopes, RecordsAgainstTwoKeyRanges) {
  // Each range judges by its own key: cc0000 is above bb, which ends a reading by key 1 but only
  // skips the record when key 0 is followed.
  fscb* f = build({range(0, "B  ", "D  "), range(1, "aa", "bb")});
  ASSERT_NE(f, nullptr);
  judge_all(this, access(0),
            {{"inside both", rec("C  ", "abzzzz"), 1, 0, 0, 0, false, 1},
             {"outside the range not being read: passed over", rec("C  ", "cc0000"), 1, 0, 0, 0, false, 2},
             {"outside the range being read: stop", rec("E  ", "abzzzz"), 1, 0, 0, 0, false, 0},
             {"reading by the second key past its range", rec("C  ", "cc0000"), 1, 1, 0, 0, false, 0}},
            "two ranges", record);
}

TEST_F(RecordScopes, RecordsAgainstConstantFields) {
  const std::vector<ScopeField> leading{kA, kB, kFlag};
  // The range key is aabb. Several records may share it with different third fields, so a wrong
  // flag is passed over; aaaa is still short of the range and passed over too, while aacz is past
  // it and ends the reading.
  build({constants(leading, "aabbf")});
  // Reading by key 1 (no duplicates): the scope fixes its first two fields.
  judge_all(this, access(1),
            {{"fields equal, third key field anything", rec("XXX", "aabbzz"), 1, 1, 0, 0, false, 1},
             {"key part equal, another constant differs", rec("XXX", "aabbzz", 'g', "dd", 'x'), 1, 1, 0, 0, false, 2},
             {"below the range key", rec("XXX", "aaaazz"), 1, 1, 0, 0, false, 2},
             {"above the range key", rec("XXX", "aaczzz"), 1, 1, 0, 0, false, 0}},
            "first two of three", record);

  const std::vector<ScopeField> whole{kA, kB, kC, kFlag};
  // With all three segments given, key 1 allows a single record, so each mismatch ends the
  // reading, even aabbca, which lies below the range key.
  build({constants(whole, "aabbccf")});
  judge_all(this, access(1),
            {{"whole key equal, constant differs", rec("XXX", "aabbcc", 'g', "dd", 'x'), 1, 1, 0, 0, false, 0},
             {"whole key below", rec("XXX", "aabbca"), 1, 1, 0, 0, false, 0},
             {"all equal", rec("XXX", "aabbcc"), 1, 1, 0, 0, false, 1}},
            "whole key", record);

  // Reading by key 2 (duplicates), which the scope fixes wholly.
  const std::vector<ScopeField> group{kGroup, kFlag};
  // Key 2 allows duplicates, so other records of group g may still have the right flag; group h is
  // past them.
  build({constants(group, "gf")});
  judge_all(this, access(2),
            {{"group equal, constant differs", rec("XXX", "aabbcc", 'g', "dd", 'x'), 1, 2, 0, 0, false, 2},
             {"group above", rec("XXX", "aabbcc", 'h'), 1, 2, 0, 0, false, 0}},
            "duplicates", record);

  // Reading by key 3, whose leading field the scope does not fix.
  build({constants(leading, "aabbf")});
  // Key 3 gets no bounds from this scope, so aacz is passed over here, though it ends a reading by
  // key 1.
  judge_all(this, access(3),
            {{"fields equal", rec("XXX", "aabbzz"), 1, 3, 0, 0, false, 1},
             {"a field differs: passed over", rec("XXX", "aaczzz"), 1, 3, 0, 0, false, 2}},
            "no leading field", record);
}

TEST_F(RecordScopes, ChainWalkPassesQueriesAndReportsUnknownScopes) {
  CapturedReports reports;
  scb q;
  q.type = kScbQuery;
  // chk_pos does not judge query scopes; the range behind one must still be reached.
  fscb* f = build({q, range(0, "B  ", "D  ")});
  ASSERT_NE(f, nullptr);
  judge_all(this, access(0),
            {{"query then range: inside", rec("C  "), 1, 0, 0, 0, false, 1},
             {"query then range: past it", rec("E  "), 1, 0, 0, 0, false, 0}},
            "query", record);
  // An unknown type is reported and passed, and the range after it still decides: C is inside, so
  // the answer is 1.
  f->type = 9;
  set_record(rec("C  "));
  KeyAccess a = access(0);
  EXPECT_EQ(chk_pos(a, 1), 1);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"chk_pos() - invalid fscb_type"});
  f->type = kFscbQuery;
  a.file_keys = nullptr;
  EXPECT_EQ(chk_pos(a, 1), 0);
  EXPECT_TRUE(reports.contains("chk_pos() - missing current stream"));
}

// ---- range keys ----

TEST_F(RecordScopes, RangeKeyOfConstantFields) {
  struct Case {
    const char* what;
    std::vector<ScopeField> fields;
    const char* values;
    uint8_t key_number;
    std::string range_key;
  };
  // The range key grows along the key's segments for as long as a field of the scope matches in
  // number and length. With kA and kC the missing b ends it after aa; without kA, or with one byte
  // for the two-byte segment, it stays empty. Number 0x0102 matches field 2 by its low byte. For
  // key 2 the value g is found behind aa, at offset 2 of the values.
  const Case cases[] = {
      {"first two of three key fields", {kA, kB, kFlag}, "aabbf", 1, "aabb"},
      {"every key field", {kA, kB, kC}, "aabbcc", 1, "aabbcc"},
      {"a gap ends the range key", {kA, kC}, "aacc", 1, "aa"},
      {"the leading field not fixed", {kB, kC}, "bbcc", 1, ""},
      {"a field shorter than its segment", {{2, 3, 1}, kB}, "abb", 1, ""},
      {"only the low byte of a field number is matched", {{0x0102, 3, 2}}, "aa", 1, "aa"},
      {"another key", {kA, kGroup}, "aag", 2, "g"},
  };
  for (const Case& c : cases) {
    fscb* f = build({constants(c.fields, c.values)});
    ASSERT_NE(f, nullptr) << c.what;
    set_record(rec("XXX"));
    KeyAccess a = access(c.key_number);
    RangeKey rk;
    EXPECT_EQ(bld_range_key(a, f, rk, c.key_number), c.range_key.size()) << c.what;
    EXPECT_EQ(text(rk.key, rk.length), c.range_key) << c.what;
    EXPECT_EQ(rk.key, f->fixed.range_key) << c.what;
  }
}

TEST_F(RecordScopes, RangeKeyIsRememberedPerKey) {
  const std::vector<ScopeField> fields{kA, kB, kGroup};
  fscb* f = build({constants(fields, "aabbg")});
  KeyAccess a = access(1);
  RangeKey rk;
  EXPECT_EQ(bld_range_key(a, f, rk, 1), 4u);
  // Built once for key 1: asked again, even without a stream, it is not rebuilt.
  a.file_keys = nullptr;
  EXPECT_EQ(bld_range_key(a, f, rk, 1), 4u);
  EXPECT_EQ(a.status, 0u);
  // Another key needs a new build, which is not possible without a stream: the length is 0 and the
  // status says why.
  EXPECT_EQ(bld_range_key(a, f, rk, 2), 0u);
  EXPECT_EQ(a.status, kStatusNoStream);
  a = access(2);
  EXPECT_EQ(bld_range_key(a, f, rk, 2), 1u);
  EXPECT_EQ(text(rk.key, rk.length), "g");
  // The scope remembers one key at a time in one buffer, so key 1 is built again here and the
  // bytes for key 2 are gone. The number passed in decides, not the access, which is still set to
  // key 2.
  EXPECT_EQ(bld_range_key(a, f, rk, 1), 4u);
  EXPECT_EQ(text(rk.key, rk.length), "aabb");
}

}  // namespace
}  // namespace vorn::test
