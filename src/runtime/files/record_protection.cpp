/*
 * Decides whether a PCF record is protected from two fields the compiled process locates, a flag
 * and a number; either is enough.
 */
#include "runtime/files/record_protection.h"

#include <array>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/error_report.h"

namespace vorn {

namespace {

constexpr uint8_t kBinary = 5, kPacked = 8, kPackedSigned = 12;

}  // namespace

bool pcf_record_protected(const ProcessControl& p, const uint8_t* record, const char* unexpected) {
  if (!p.em || !record) return false;
  const CompiledProcess* em = compiled_of(p.em);
  const int32_t flag = static_cast<int32_t>(em->u32("stamp_140"));
  // A negative offset names no field. The flag is tested first, and the number's type matters only
  // when the flag does not protect.
  if (flag >= 0 && record[flag] == '1') return true;
  const int32_t value = static_cast<int32_t>(em->u32("stamp_148"));
  if (value < 0) return false;
  const uint8_t type = em->block[kEmControl.field("stamp_148_type").offset];
  const uint16_t length = get_u16(em->block.data(), kEmControl.field("stamp_148_length").offset);
  const uint8_t* v = record + value;
  switch (type) {
    case kBinary:
      if (length == 1) return v[0] != 0;
      if (length == 2) return get_u16(v, 0) != 0;
      if (length == 4) return get_u32(v, 0) != 0;
      break;
    case kPacked:
    case kPackedSigned: {
      const std::array<uint8_t, 1> zero{0x0C};
      // 0x0C is packed zero with a plus sign. For type 12 the last byte is left out: length 5
      // compares four bytes. A negative number protects too.
      return pd_cmp(v, type == kPackedSigned ? length - 1 : length, zero.data(), 1) != 0;
    }
    default: break;
  }
  sys_err("PIPCF", __LINE__, "%s", unexpected);
  return false;
}

}  // namespace vorn
