// The guard of a query's selection lines against a delete that would break
// the query: a QSLCT line that the query's expression of its kind names may
// not be deleted ("QSLCT EDIT" in delete mode, or any process whose primary
// file is the query's QSLCT file). The expression would name a line the
// query no longer has, and every reader would fail to build the query
// (200650). The delete is refused as a protected record's (message
// 300550) and nothing is deleted.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// The Query type's delete guard: whether p, deleting record from its
// primary file, deletes a selection line that the expression of query
// names. Only the nearest Query process among p and its ancestors guards
// p's deletes; any other query answers false.
bool named_selection_line_delete(const ProcessControl& query, const ProcessControl& p, const uint8_t* record);

}  // namespace vorn
