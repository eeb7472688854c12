// The summary chain of a process: per break level, the totals its ILF code
// and its total items add up (output_state.h holds the chain).
//
// op_bld_sum builds it when a process joins a report or starts its record
// run; the interpreter reaches its entries and buckets through the process
// seams of opcodes 184-187 (install_summary_seams); op_roll_totals moves a
// finished group's totals one level out, or at level 0 into the entry of
// an ancestor that sums the same field.
#pragma once

#include <cstdint>

#include "runtime/report/output/output_state.h"

namespace vorn {

// Message number of a total that does not fit 15 digits.
constexpr uint32_t kMsgTotalOverflow = 300540;

// Builds (or rebuilds) the chain: one entry per summary reference of the
// process, then, for an Output or Inquiry process, one per auto total of
// its direct Output children whose field it does not sum itself; each
// accumulating entry gets one cleared bucket per break level (at least
// one), and its target in the nearest ancestor that sums the field while it
// runs a detail frame's child. Only a run of subtype 0 or 3 builds.
void op_bld_sum(ProcessControl& p);

// Rolls bucket L (the current summary level) of every entry into bucket
// L - 1, at level 0 into the target's innermost bucket (nowhere without a
// target), and clears it. A sum beyond 15 digits at scale 0 is reported
// (message 300540) and leaves the destination unchanged.
void op_roll_totals(ProcessControl& p);

// The bucket of level `level` of entry `index`; null when the entry has
// none there.
uint8_t* summary_bucket(ProcessControl& p, uint16_t index, uint16_t level);

// Fills the interpreter's summary seams: the entry an index names, and the
// bucket an entry accumulates into at the current summary level (its own,
// or its target's innermost when it has none).
void install_summary_seams();

}  // namespace vorn
