// Sum references ("SR"): one record per occurrence of a field that the
// process adds up, numbered from 0 in the order they are made; the run time
// keeps one sum entry per record. A field's records are all made at its
// first use, so its occurrences have consecutive numbers.
#include <algorithm>
#include <cstring>

#include "compiler/context/sums.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

uint32_t at(std::string_view f) { return kSumRef.field(f).offset; }

using SumKey = std::array<uint8_t, 6>;

SumKey sum_key(uint32_t field_ref, uint16_t occurrence) {
  SumKey key{};
  put_u32(key.data(), 0, field_ref);
  put_u16(key.data(), 4, occurrence);
  return key;
}

// The record of occurrence `occurrence`, held when hold is set; false when
// there is none (any other failure is reported).
bool read_sum(pc& p, uint32_t field_ref, uint16_t occurrence, uint8_t* rec, bool hold) {
  const SumKey key = sum_key(field_ref, occurrence);
  if (read_by_key(p.sr_file, 0, key.data(), key.size(), rec, kSumRef.size, hold ? arb_mode::kHold : 0)) return true;
  if (p.sr_file->status != kFmKeyNotFound && p.sr_file->status != kFmNotFound)
    err_report(p.sr_file->status, "bad sum read", "PC", __LINE__);
  return false;
}

// A record there already: a total marks it, once.
uint16_t mark_total(pc& p, uint8_t* rec, uint8_t kind) {
  if (rec[at("total")] != 0 || kind != kSumTotal) {
    release_held(p.sr_file);
  } else {
    rec[at("total")] = 1;
    if (!rewrite_from(p.sr_file, rec, kSumRef.size)) err_report(p.sr_file->status, "Bad sum rewrite ", "PC", __LINE__);
  }
  return get_u16(rec, at("sum_no"));
}

}  // namespace

uint16_t pc_sum(pc& p, std::string_view appl, const celem& e, uint16_t occurrence, uint8_t kind) {
  if (!p.sr_file) {
    sys_err("PC", __LINE__, "pc_sum() - no sum file");
    return kNoSum;
  }
  const uint32_t field_ref = e.address();
  uint8_t rec[kSumRef.size] = {};
  if (read_sum(p, field_ref, occurrence, rec, true)) return mark_total(p, rec, kind);
  const uint16_t count = std::max<uint16_t>(static_cast<uint16_t>(e.num("occurs")), 1);
  if (occurrence < 1 || occurrence > count) {
    sys_err("PC", __LINE__, "pc_sum() - occurrence %u of %u", unsigned{occurrence}, unsigned{count});
    return kNoSum;
  }
  uint16_t result = kNoSum;
  for (uint16_t occ = 1; occ <= count; ++occ) {
    const uint32_t number = em_count(p, "sum_ref_count");
    std::memset(rec, 0, sizeof rec);
    put_u16(rec, at("sum_no"), static_cast<uint16_t>(number));
    put_u32(rec, at("field_ref"), field_ref);
    put_u16(rec, at("occurrence"), occ);
    rec[at("total")] = kind == kSumTotal ? 1 : 0;
    std::memcpy(rec + at("application"), appl.data(), 3);
    put_u32(rec, at("area"), e.num("area_code"));
    put_u32(rec, at("offset"), e.num("offset") + uint32_t{occ - 1u} * e.length());
    if (!write_from(p.sr_file, rec, sizeof rec)) {
      err_report(p.sr_file->status, "Bad sum write ", "PC", __LINE__);
      return kNoSum;
    }
    em_set_count(p, "sum_ref_count", number + 1);
    if (occ == occurrence) result = static_cast<uint16_t>(number);
  }
  return result;
}

}  // namespace vorn
