// Shared application areas (SAA): who owns the data areas of each area
// class of a process, and which of a parent's areas a child shares or
// inherits values from.
//
// Sharing table: by invocation type (0 SUBPROCESS, 1 RELATED, 2 DETACHED),
// the process's sharing level (0, 1, 2) and area class (0-12), 1 when the
// process gets areas of its own for the class and 0 when it shares its
// parent's. Classes that are 1:
//
//   invocation   level 0                          level 1                   level 2
//   SUBPROCESS   0, 1, 2, 3, 5, 6, 7, 9, 10, 11   0, 1, 2, 5, 6, 9, 10      0, 1, 5, 9
//   RELATED      0-7, 9, 10, 11                   0-6, 9, 10                0-5, 9
//   DETACHED     0-11                             0-10                      0-9
//
// Class 12 is shared in every case. The inheritance mask by invocation
// type (0x70, 0x60, 0x40) and the level mask by sharing level (0x08, 0x0C,
// 0x0E) say which areas a process owns with its parent's values.
//
// SAA record: one per owner, class and application, a 32-byte record of
// the SAA work file of the class (runtime_start.h), little-endian:
//    0 u32  owner: the serial of the owning process control block
//    4 u32  slot count: the application's highest area number of the class
//    8 3    application id (key)
//   11 2    version (key)
//   13 u8   flags: the OR of the inheritance flags A of its slots
//   16 u32  the number of its slot block
// Its slots (area numbers 1 to the count; slot 0 stays empty) are kept in
// memory under the slot-block number, so no record holds an address.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/process/process_control.h"
#include "runtime/process/runtime_start.h"

namespace vorn {

constexpr char kProcessPoolName[] = " PIPOOL    ";
constexpr char kSubPoolTemplate[] = " PISUBP    ";

// ---- the sharing table ----
void pi_init_shr_tbl();
// 1: the process gets areas of its own for the class; 0: it shares. Out of
// range arguments answer 1 (nothing is shared on a damaged request).
uint8_t shr_tbl(uint8_t invoc_type, uint8_t level, uint32_t area_class);
uint8_t inheritance_mask(uint8_t invoc_type);
uint8_t level_mask(uint8_t level);
// The process's sharing level: its compiled design byte 69 ("0" to "2" or
// 0 to 2); anything else is level 0.
uint8_t sharing_level(const ProcessControl& p);

// pi_pool_name: the template's 11 characters with number (u32,
// little-endian) over bytes 7 to 10.
void pi_pool_name(char out[11], const char* tmpl, uint32_t number);

// ---- SAA records ----
namespace saa_state {
constexpr uint8_t kPlain = 0, kFromAncestor = 1, kRestored = 2;
}
namespace saa_flags_b {
constexpr uint8_t kFurtherAncestor = 0x01;  // inherited from an ancestor further up
constexpr uint8_t kOwnsAncestor = 0x02;     // this record owns the ancestor area
}

struct SaaSlot {
  uint8_t* area = nullptr;
  uint8_t* ancestor = nullptr;  // the area whose values this one starts with
  uint8_t kind = 0;
  uint8_t state = saa_state::kPlain;
  uint8_t flags_a = 0;
  uint8_t flags_b = 0;
  uint32_t size = 0;
};

struct SaaRecord {
  uint32_t owner = 0;
  uint32_t count = 0;
  std::array<char, 3> appl{};
  std::array<char, 2> ver{};
  uint8_t flags = 0;
  uint32_t block = 0;
  // Slots 0 to count.
  std::vector<SaaSlot>& slots() const;
};

// The records of a class owned by owner, in key order.
std::vector<SaaRecord> saa_records_of(uint32_t area_class, uint32_t owner);
// Reads one record; false when there is none (a failure other than no
// such record is reported).
bool saa_read(uint32_t area_class, uint32_t owner, std::string_view appl, std::string_view ver, SaaRecord& out);
// Rewrites a record read before (its flags).
bool saa_rewrite(uint32_t area_class, const SaaRecord& r);
// Deletes a record; keep_slots leaves its slot block for a record written
// again under another owner.
bool saa_delete(uint32_t area_class, const SaaRecord& r, bool keep_slots);
// Writes a new record.
bool saa_write(uint32_t area_class, const SaaRecord& r);
// Forgets every slot block (the end of a run).
void saa_forget_all();

// get_saa: the owner's record for the application and class, made or
// enlarged to the application's area count of the class (its compiled
// application record, "AP" of the process's compiled process); false
// after an internal error.
bool get_saa(const ProcessControl& p, std::string_view appl, uint32_t owner, uint32_t area_class, SaaRecord& out);

// shr_data: the owner and the previous owner of every class of p, the
// areas inherited from its parent (shr_saa_upd).
void shr_data(ProcessControl& p);
void shr_saa_upd(ProcessControl& p, uint32_t area_class, bool move);

// Whether p starts areas of the class afresh: a suspended process, or the
// sharing table says it owns them.
bool starts_fresh(const ProcessControl& p, uint32_t area_class);

}  // namespace vorn
