#include "dictionary/bootstrap/byte_fixes.h"

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace vorn {

namespace {

// Where a statement's operand references lie, by statement code.
constexpr uint16_t kRefs88And118[] = {88, 118};
constexpr uint16_t kRefs100[] = {100};
constexpr uint16_t kRefsBegLoop[] = {88, 92, 96, 100};
constexpr uint16_t kRefs88[] = {88};
constexpr uint16_t kRefsPrint[] = {88, 118, 122, 126};
constexpr uint16_t kRefsSetTemp[] = {88, 92, 100, 104};
constexpr uint16_t kRefs118[] = {118};

constexpr uint16_t kTwoRefCodes[] = {3,  4,  5,  9,  10, 11, 16, 18, 20, 23, 24, 25, 27, 28, 38,
                                     41, 46, 48, 49, 50, 52, 56, 66, 69, 71, 72, 74, 78, 81, 82};
constexpr uint16_t kOneRefCodes[] = {12, 13, 31, 55, 61, 62, 63, 65, 70, 75};

bool listed(std::span<const uint16_t> codes, uint16_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void for_each_reference(std::span<uint8_t> record, uint16_t code, void (*turn)(uint8_t*)) {
  for (const uint16_t at : stmt_reference_offsets(code))
    if (at + 4u <= record.size()) turn(record.data() + at);
}

// The inverse of bs_swap_ref: the first half is swapped when the second,
// as the machine holds it, is 0; the second half always.
void unswap_ref(uint8_t* reference) {
  const bool second_zero = reference[2] == 0 && reference[3] == 0;
  std::swap(reference[2], reference[3]);
  if (second_zero) std::swap(reference[0], reference[1]);
}

}  // namespace

std::span<const uint16_t> stmt_reference_offsets(uint16_t code) {
  if (listed(kTwoRefCodes, code)) return kRefs88And118;
  if (listed(kOneRefCodes, code)) return kRefs88;
  switch (code) {
    case 6:  // BEG AT
    case 30:  // END AT
      return kRefs100;
    case 7: return kRefsBegLoop;
    case 57: return kRefsPrint;
    case 73: return kRefsSetTemp;
    case 77: return kRefs118;
    default: return {};
  }
}

// The SUMMARY's record images are in the raw files' form: one conversion
// serves both.
void bs_fix_rec(std::span<uint8_t> record, const std::vector<SummaryField>& fields) {
  summary_image_from_portable(record.data(), record.size(), fields);
}

void raw_fix_rec(std::span<uint8_t> record, const std::vector<SummaryField>& fields) {
  summary_image_to_portable(record.data(), record.size(), fields);
}

void bs_swap_ref(uint8_t* reference) {
  std::swap(reference[2], reference[3]);
  if (reference[2] == 0 && reference[3] == 0) std::swap(reference[0], reference[1]);
}

void bs_fix_stmt(std::span<uint8_t> record) {
  if (record.size() < kStmtCodeOffset + 2) return;
  for_each_reference(record, get_u16(record.data(), kStmtCodeOffset), bs_swap_ref);
}

void raw_fix_stmt(std::span<uint8_t> record) {
  if (record.size() < kStmtCodeOffset + 2) return;
  for_each_reference(record, get_u16(record.data(), kStmtCodeOffset), unswap_ref);
}

}  // namespace vorn
