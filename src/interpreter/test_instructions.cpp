// The test instructions of IF, AND and OR: each compares operand registers 1
// and 2 and stores the truth of the statement's relation at the level its
// condition columns give; the conditional jump in front of an AND or OR
// makes a chain short-circuit.
//
// Relations: 1 equal, 2 greater or equal, 3 greater, 4 less or equal, 5 less,
// 6 not equal; 0 and 7 are never true. Containment (7 and 8 of a statement)
// has instructions of its own and never reaches the table.
#include <algorithm>
#include <array>
#include <cstring>

#include "compiled/date_descriptors.h"
#include "conversions/date_internal.h"
#include "conversions/date_stored_forms.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"
#include "interpreter/test_results.h"

namespace vorn {

namespace {

constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 2;

}  // namespace

int compare_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  const int c = n ? std::memcmp(a, b, n) : 0;
  return (c > 0) - (c < 0);
}

}  // namespace vorn

namespace vorn::handlers {

namespace {

constexpr uint32_t kMsgAndWithoutLevel = 300390;
constexpr uint32_t kMsgDateNotConverted = 102540;

// The outcome of 504 waits in the first word of work register 1 for a tail
// comparison that may follow.
void keep_outcome(ii_blk& blk, int outcome) { put_u32(blk.work[0], 0, static_cast<uint32_t>(outcome)); }
int kept_outcome(const ii_blk& blk) { return static_cast<int32_t>(get_u32(blk.work[0], 0)); }

bool blank_or_underscore(uint8_t c) { return c == ' ' || c == '_'; }

// The 1-based position of `sought` (trailing blanks dropped) in `text`, 0
// when it is not there or is all blanks. A blank and an underscore match
// each other.
uint16_t find_text(const uint8_t* text, uint16_t text_length, const uint8_t* sought, uint16_t sought_length) {
  while (sought_length > 0 && sought[sought_length - 1] == ' ') --sought_length;
  if (sought_length == 0) return 0;
  for (uint32_t s = 0; s + sought_length <= text_length; ++s) {
    bool match = true;
    for (uint16_t k = 0; k < sought_length && match; ++k) {
      const uint8_t a = text[s + k], b = sought[k];
      match = a == b || (blank_or_underscore(a) && blank_or_underscore(b));
    }
    if (match) return static_cast<uint16_t>(s + 1);
  }
  return 0;
}

template <typename Inst>
void containment(ii_blk& blk, bool wanted) {
  const Inst i = operands_of<Inst>(blk);
  const uint16_t at = find_text(blk.opnd[0], i.length_1, blk.opnd[1], i.length_2);
  if (at && blk.opnd[2]) put_u16(blk.opnd[2], 0, at);
  ii_put_cond((at != 0) == wanted ? kTrue : kFalse, i.width, i.is_if != 0, blk);
  advance(blk, Inst::kSize);
}

// A span of non-blank text: from its first to its last non-blank byte.
struct Span {
  const uint8_t* start;
  uint16_t length;
};
Span trimmed(const uint8_t* p, uint16_t n) {
  uint16_t first = 0;
  while (first < n && p[first] == ' ') ++first;
  uint16_t last = n;
  while (last > first && p[last - 1] == ' ') --last;
  return {p + first, static_cast<uint16_t>(last - first)};
}

}  // namespace

void detail::bad_pair_code(ep_ctx& ctx, ii_blk& blk) { ii_fail(ctx, blk, __LINE__, "inst_tst_bin() - bad pair code"); }
void detail::bad_field_test(ep_ctx& ctx, ii_blk& blk) {
  ii_fail(ctx, blk, __LINE__, "binary test without its fields or with a bad pair code");
}

void detail::and_without_level(ep_ctx& ctx, ii_blk& blk) { ii_raise(blk, ctx, kMsgAndWithoutLevel); }

// Before an AND or OR: past its test when the level decides the chain.
void cond_jump(ep_ctx& ctx, ii_blk& blk) {
  const inst::cond_jump i = operands_of<inst::cond_jump>(blk);
  switch (join_step(blk, i.width, i.sense)) {
    case JoinStep::test: return advance(blk, inst::cond_jump::kSize);
    case JoinStep::skip: return jump_to(ctx, blk, i.target);
    case JoinStep::no_level: return void(detail::and_without_level(ctx, blk));
  }
}

void test_alpha(ep_ctx&, ii_blk& blk) {
  const inst::test_alpha i = operands_of<inst::test_alpha>(blk);
  const int outcome = compare_bytes(blk.opnd[0], blk.opnd[1], i.length);
  keep_outcome(blk, outcome);
  store_test(blk, i.width, i.relation, outcome, i.is_if);
  advance(blk, inst::test_alpha::kSize);
}

// The longer operand's tail against blanks, as if the shorter operand were
// padded; only when the common part was equal.
void test_tail(ep_ctx&, ii_blk& blk) {
  const inst::test_tail i = operands_of<inst::test_tail>(blk);
  if (kept_outcome(blk) != 0) return advance(blk, inst::test_tail::kSize);
  const bool first_longer = i.longer == 1;
  const uint8_t* tail = blk.opnd[first_longer ? 0 : 1] + i.common_length;
  static const std::array<uint8_t, 256> kBlanks = [] {
    std::array<uint8_t, 256> b;
    b.fill(' ');
    return b;
  }();
  int outcome = 0;
  for (uint32_t done = 0; done < i.tail_length && outcome == 0; done += kBlanks.size()) {
    const size_t n = std::min<size_t>(kBlanks.size(), i.tail_length - done);
    outcome = first_longer ? compare_bytes(tail + done, kBlanks.data(), n) : compare_bytes(kBlanks.data(), tail + done, n);
  }
  store_test(blk, i.width, i.relation, outcome, i.is_if);
  advance(blk, inst::test_tail::kSize);
}

// Texts with a justification: compared on their non-blank spans, a shorter
// span being the lesser.
void test_trimmed(ep_ctx&, ii_blk& blk) {
  const inst::test_trimmed i = operands_of<inst::test_trimmed>(blk);
  const Span a = trimmed(blk.opnd[0], i.length_1), b = trimmed(blk.opnd[1], i.length_2);
  const int outcome = a.length != b.length ? (a.length < b.length ? -1 : 1) : compare_bytes(a.start, b.start, a.length);
  store_test(blk, i.width, i.relation, outcome, i.is_if);
  advance(blk, inst::test_trimmed::kSize);
}

void test_contains(ep_ctx&, ii_blk& blk) { containment<inst::test_contains>(blk, true); }
void test_not_contains(ep_ctx&, ii_blk& blk) { containment<inst::test_not_contains>(blk, false); }

// After an alignment: both values are 16-byte packed decimals of one scale
// in work registers 1 and 2. They compare by value, so a negative zero
// equals zero and the two positive sign nibbles agree.
void test_packed(ep_ctx&, ii_blk& blk) {
  const inst::test_packed i = operands_of<inst::test_packed>(blk);
  blk.opnd[0] = blk.work[0];
  blk.opnd[1] = blk.work[1];
  const __int128 a = pd_to_int128(blk.work[0], kPdWorkLen), b = pd_to_int128(blk.work[1], kPdWorkLen);
  store_test(blk, i.width, i.relation, (a > b) - (a < b), i.is_if);
  advance(blk, inst::test_packed::kSize);
}

// Both dates in their internal form, compared over the elements both have
// from the most significant on; the null date (a blank field) is less than
// any other. Only a date whose every byte is 0xFF is null: a date without
// its century reads with the century absent, which is 0xFF too, and still
// compares its year, month and day with those of a date that has one. The
// descriptors are pointed at the operands and the instruction's masks on
// every run, so the stored instruction never holds an address.
void test_date(ep_ctx& ctx, ii_blk& blk) {
  const inst::test_date i = operands_of<inst::test_date>(blk);
  auto* mask = reinterpret_cast<char*>(blk.ip);
  date_desc a = load_date_desc(blk.ip + kDateTestDesc1, blk.opnd[0], mask + kDateTestMask1);
  date_desc b = load_date_desc(blk.ip + kDateTestDesc2, blk.opnd[1], mask + kDateTestMask2);
  if (!a.data || !b.data || i.first > 7 || i.count < 1 || i.first + i.count > 8)
    ii_fail(ctx, blk, __LINE__, "inst_tst_date() - bad operand");
  if (!cv_ntos_date(&a) || !cv_ntos_date(&b)) return void(ii_raise(blk, ctx, kMsgDateNotConverted));
  const bool a_null = date_is_null(a.date), b_null = date_is_null(b.date);
  const int outcome = a_null != b_null
                          ? (a_null ? -1 : 1)
                          : compare_bytes(reinterpret_cast<const uint8_t*>(a.date) + i.first,
                                          reinterpret_cast<const uint8_t*>(b.date) + i.first, i.count);
  store_test(blk, i.width, i.relation, outcome, i.is_if);
  advance(blk, inst::test_date::kSize);
}

}  // namespace vorn::handlers
