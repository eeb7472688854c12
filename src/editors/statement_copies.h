// Copies of STMT records in the editor's pool " SEPOOL    ", kept on a list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/design_records.h"
#include "core/lists.h"

namespace vorn {

constexpr size_t kStmtCopySize = kStmt.size;  // a STMT record
struct StmtCopy {
  ListLink link;
  uint8_t* record = nullptr;  // kStmtCopySize bytes
};
// Appends a copy of the 152-byte record to list; false when no memory.
bool ut_add_copy(StmtCopy** out, const uint8_t* record, ListAnchor* list);
void ut_del_copy(StmtCopy* node, ListAnchor* list);

}  // namespace vorn
