// The bootstrap's conversions of raw records: binary fields turned round,
// packed signs mapped, STMT operand references turned by statement code,
// and the raw file's records read with every length held to the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "dictionary/bootstrap/byte_fixes.h"
#include "dictionary/bootstrap/raw_data_file.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(BootstrapFixes, RawFieldsTakeTheMachinesByteOrderAndSigns) {
  fresh_engine();  // the sign nibbles C and D
  const struct {
    const char* what;
    SummaryField field;
    Bytes raw, native;
  } cases[] = {
      {"binary of 2", {"", 1, 5, 0, 2}, {0x00, 0x05}, {0x05, 0x00}},
      {"binary of 4", {"", 1, 5, 0, 4}, {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
      {"binary of 8 stays", {"", 1, 5, 0, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"binary date of 4", {"", 1, 6, 0, 4}, {0x00, 0x0A, 0x8C, 0x2B}, {0x2B, 0x8C, 0x0A, 0x00}},
      {"binary date of 8, each half", {"", 1, 7, 0, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
      {"two occurrences", {"", 2, 5, 0, 2}, {0x00, 0x01, 0x00, 0x02}, {0x01, 0x00, 0x02, 0x00}},
      {"packed 8 negative", {"", 1, 8, 0, 2}, {0x12, 0x3D}, {0x12, 0x3D}},
      {"packed 8 other sign", {"", 1, 8, 0, 2}, {0x12, 0x3F}, {0x12, 0x3C}},
      {"packed 9", {"", 1, 9, 0, 1}, {0x1D}, {0x1D}},
      {"packed 10", {"", 1, 10, 0, 1}, {0x1F}, {0x1C}},
      {"type 12: the byte before the last", {"", 1, 12, 0, 3}, {0x12, 0x3F, 0x02}, {0x12, 0x3C, 0x02}},
      {"characters stay", {"", 1, 1, 0, 2}, {0x00, 0x05}, {0x00, 0x05}},
      {"a field past the record stays out", {"", 1, 5, 1, 2}, {0x00, 0x05}, {0x00, 0x05}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes record = c.raw;
    bs_fix_rec(record, {c.field});
    EXPECT_EQ(record, c.native);
    raw_fix_rec(record, {c.field});
    // Back to raw: the kit's direction gives C and D for the signs.
    Bytes again = c.native;
    raw_fix_rec(again, {c.field});
    bs_fix_rec(again, {c.field});
    EXPECT_EQ(again, c.native);
  }
}

TEST(BootstrapFixes, TheLocalSignNibblesAreTheOnesInForce) {
  setenv("VORN_PD_SIGNS", "FB", 1);
  fresh_engine();
  Bytes record{0x1D, 0x1C};
  bs_fix_rec(record, {{"", 2, 8, 0, 1}});
  EXPECT_EQ(record, (Bytes{0x1B, 0x1F}));
  raw_fix_rec(record, {{"", 2, 8, 0, 1}});
  EXPECT_EQ(record, (Bytes{0x1D, 0x1C}));
  unsetenv("VORN_PD_SIGNS");
  fresh_engine();
}

Bytes stmt_with(uint16_t code) {
  Bytes r(152, 0xEE);
  put_u16(r.data(), kStmtCodeOffset, code);
  return r;
}

TEST(BootstrapFixes, StatementReferencesTurnByTheirStatementCode) {
  // SET: references at 88 and 118. The first has a second half that is not
  // 0 once turned: its first half stays; the second's is 0: both turn.
  Bytes set = stmt_with(69);
  const Bytes ref1{0x00, 0x01, 0x00, 0x05}, ref2{0x02, 0x00, 0x00, 0x00};
  std::copy(ref1.begin(), ref1.end(), set.begin() + 88);
  std::copy(ref2.begin(), ref2.end(), set.begin() + 118);
  bs_fix_stmt(set);
  EXPECT_EQ(Bytes(set.begin() + 88, set.begin() + 92), (Bytes{0x00, 0x01, 0x05, 0x00}));
  EXPECT_EQ(Bytes(set.begin() + 118, set.begin() + 122), (Bytes{0x00, 0x02, 0x00, 0x00}));
  EXPECT_EQ(set[92], 0xEE);

  const struct {
    uint16_t code;
    std::vector<uint16_t> at;
  } maps[] = {{13, {88}}, {6, {100}}, {7, {88, 92, 96, 100}}, {57, {88, 118, 122, 126}},
              {73, {88, 92, 100, 104}}, {77, {118}}, {1, {}}, {91, {}}};
  for (const auto& m : maps) {
    SCOPED_TRACE(m.code);
    const auto offsets = stmt_reference_offsets(m.code);
    EXPECT_EQ(std::vector<uint16_t>(offsets.begin(), offsets.end()), m.at);
  }
  // Every code: the kit's direction and the import's give the record back.
  for (uint16_t code = 0; code < 100; ++code) {
    Bytes native = stmt_with(code);
    for (size_t at = 88; at < native.size(); ++at) native[at] = static_cast<uint8_t>(at * 7 + code);
    native[120] = native[121] = 0;  // a second half of 0
    Bytes r = native;
    raw_fix_stmt(r);
    bs_fix_stmt(r);
    EXPECT_EQ(r, native) << code;
  }
}

// A raw file of the given record headers and bodies.
struct RawBuilder {
  Bytes bytes = Bytes(kRawFileHeaderSize, 0);
  RawBuilder& flags(uint16_t word, uint16_t short_lengths) {
    put_u16be(bytes.data(), 0, word);
    put_u16be(bytes.data(), 2, short_lengths);
    return *this;
  }
  RawBuilder& record(const Bytes& body, uint8_t flags = 0, bool short_length = false, size_t trailer = 4) {
    uint8_t head[kRawRecordHeaderSize] = {flags};
    if (short_length) put_u16be(head, 2, static_cast<uint16_t>(body.size()));
    else put_u32be(head, 4, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), head, head + sizeof head);
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.insert(bytes.end(), trailer, 0);
    return *this;
  }
};

struct RawRead {
  RawFault fault;
  std::vector<Bytes> records;
  std::vector<RawFault> notices;
  size_t headers = 0;
};

RawRead read(const Bytes& raw, RawShape shape) {
  RawRead out;
  RawRecordSink sink;
  sink.on_header = [&](size_t n) { out.headers = n; };
  sink.on_record = [&](std::span<const uint8_t> r) {
    out.records.emplace_back(r.begin(), r.end());
    return true;
  };
  sink.on_notice = [&](RawFault f) { out.notices.push_back(f); };
  out.fault = read_raw_file(raw, shape, sink);
  return out;
}

TEST(BootstrapRawFile, RecordsComeBackAsWrittenAndDeletedOnesArePassedOver) {
  const RawShape fixed{4, false, 3};
  const Bytes a{1, 2, 3, 4}, b{5, 6, 7, 8};
  EXPECT_EQ(read(write_raw_file({a, b}, fixed), fixed).records, (std::vector<Bytes>{a, b}));

  RawBuilder raw;
  raw.record(a).record({9, 9, 9, 9, 9, 9}, 0x01).record(b, 0x02).record(b);
  const RawRead r = read(raw.bytes, fixed);
  EXPECT_EQ(r.fault, RawFault::none);
  EXPECT_EQ(r.records, (std::vector<Bytes>{a, b}));
  EXPECT_EQ(r.headers, 4u);

  // 16-bit lengths only where the flag word says the word at 2 counts.
  RawBuilder short_lengths;
  short_lengths.flags(kRawFlagLengthWord, 1).record(a, 0, true);
  EXPECT_EQ(read(short_lengths.bytes, fixed).records, (std::vector<Bytes>{a}));
  RawBuilder ignored_word;
  ignored_word.flags(0, 1).record(a);
  EXPECT_EQ(read(ignored_word.bytes, fixed).records, (std::vector<Bytes>{a}));

  // A length of 0 ends the records; so does the file's end.
  RawBuilder ended;
  ended.record(a).record({}).record(b);
  EXPECT_EQ(read(ended.bytes, fixed).records, (std::vector<Bytes>{a}));

  // Organisation 1: the file is its one record; a variable one may be short.
  EXPECT_EQ(read(a, {4, false, 1}).records, (std::vector<Bytes>{a}));
  EXPECT_EQ(read({1, 2}, {4, true, 1}).records, (std::vector<Bytes>{{1, 2}}));
  EXPECT_EQ(read({}, {4, false, 1}).records.size(), 0u);
  EXPECT_EQ(write_raw_file({a, b}, {4, false, 1}), a);
}

TEST(BootstrapRawFile, DamagedFilesEndWithTheirFault) {
  const RawShape fixed{4, false, 3};
  const Bytes a{1, 2, 3, 4};
  const Bytes good = RawBuilder().record(a).record(a).bytes;
  const Bytes deleted = RawBuilder().record(Bytes(40), 1).bytes;
  const struct {
    const char* what;
    Bytes raw;
    RawShape shape;
    RawFault fault;
    size_t records;
  } cases[] = {
      {"header cut", Bytes(511, 0), fixed, RawFault::file_header, 0},
      {"no header", {}, fixed, RawFault::file_header, 0},
      {"record too long", RawBuilder().record(a).record({1, 2, 3, 4, 5}).bytes, fixed, RawFault::too_long, 1},
      {"longer than a variable record", RawBuilder().record(Bytes(4)).bytes, {3, true, 3}, RawFault::too_long, 0},
      {"body cut", Bytes(good.begin(), good.end() - 6), fixed, RawFault::record_read, 1},
      {"deleted body cut", Bytes(deleted.begin(), deleted.end() - 10), fixed, RawFault::skip, 0},
      {"trailer cut", Bytes(good.begin(), good.end() - 2), fixed, RawFault::trailer_read, 2},
      {"short single record", {1, 2}, {4, false, 1}, RawFault::record_read, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RawRead r = read(c.raw, c.shape);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.records.size(), c.records);
    EXPECT_NE(std::string(raw_fault_text(c.fault)), "");
  }
  // A record of a fixed-length file that is short is named and copied.
  const RawRead odd = read(RawBuilder().record({1, 2}).bytes, fixed);
  EXPECT_EQ(odd.fault, RawFault::none);
  EXPECT_EQ(odd.notices, (std::vector<RawFault>{RawFault::bad_length}));
  EXPECT_EQ(odd.records, (std::vector<Bytes>{{1, 2}}));
}

}  // namespace
}  // namespace vorn::test
