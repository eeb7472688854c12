// The cascades of a PCF record's change and delete to the dependent
// children of the process (compiled child records marked for them).
//
// Change cascade (pi_rewrite): a child whose cascade byte (cchld 165) is 3
// (marked, with flagged passed fields) saves the new values of its passed
// fields; the record area then takes the record as it was before the
// change, and each child whose passed fields differ from the saved values
// runs as a change cascade (request subtype 1, the process as parent). The
// child selects its records by the values before the change (its scope is
// built from the invoker's fields as they are when it starts) and writes
// the saved new values into each (cascade_pass_back).
//
// Delete cascade (pi_del): every child whose delete-cascade byte (cchld
// 166) is set runs as a delete cascade (subtype 2); the current PCF record
// is read again by its position after each.
//
// A child that ends with result 37 (a record it needed was locked) fails
// the cascade: status 200860 in the PCF access block, result 32. The
// current child, frame and image of the process are put back afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Cchld bytes of the cascades.
namespace cascade_byte {
constexpr size_t kChange = 165;  // 3: change cascade with flagged passed fields
constexpr size_t kDelete = 166;  // not 0: delete cascade
constexpr uint8_t kChangeMarked = 3;
}  // namespace cascade_byte

// The cascades; false when a child failed it (see above) or the PCF
// record could not be read again after a delete cascade child.
bool change_cascade(ProcessControl& p);
bool delete_cascade(ProcessControl& p);

// In a change-cascade run (subtype 1): puts the new values the parent
// saved for this child into the record, at their targets.
void cascade_pass_back(const ProcessControl& p, uint8_t* record, size_t record_length);

}  // namespace vorn
