/*
 * Decodes trap and TOC fields from the raw record bytes on each call, and finds a trap's group by
 * its index range.
 */
#include "runtime/debugger/debugger_block.h"

#include "compiled/debug_records.h"
#include "core/bytes.h"

namespace vorn {

uint32_t DbgTrap::position() const { return get_u32(record.data(), kTrapRecord.field("position").offset); }
uint32_t DbgTrap::line() const { return get_u32(record.data(), kTrapRecord.field("stmt_no").offset); }
uint16_t DbgTrap::event_point() const { return get_u16(record.data(), kTrapRecord.field("event_point").offset); }
uint8_t DbgTrap::sequence() const { return record[kTrapRecord.field("sequence").offset]; }

// Read as one byte here, while a trap record holds its event point in two.
uint8_t DbgToc::event_point() const { return record[kTocRecord.field("event_point").offset]; }
uint8_t DbgToc::sequence() const { return record[kTocRecord.field("sequence").offset]; }
uint16_t DbgToc::owner() const { return get_u16(record.data(), kTocRecord.field("owner").offset); }
uint32_t DbgToc::first_trap() const { return get_u32(record.data(), kTocRecord.field("first_trap").offset); }
uint32_t DbgToc::last_trap() const { return get_u32(record.data(), kTocRecord.field("last_trap").offset); }

const DbgToc* dbg_toc_of(const dbg_blk& blk, uint32_t index) {
  // Both ends count: first 5 and last 7 hold 5, 6 and 7. The result points into blk.toc, so it is
  // valid only while that vector is unchanged.
  for (const DbgToc& toc : blk.toc)
    if (toc.first_trap() <= index && index <= toc.last_trap()) return &toc;
  return nullptr;
}

}  // namespace vorn
