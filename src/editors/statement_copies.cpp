/*
 * Keeps private copies of statement records on a caller's list, each made of two pool blocks, a
 * node and the record bytes it owns.
 */
#include "editors/statement_copies.h"

#include <cstring>
#include <new>

#include "core/control_block.h"
#include "core/pool_memory.h"

namespace vorn {

namespace {
constexpr char kEditorPool[] = " SEPOOL    ";
static_assert(sizeof kEditorPool == kPoolNameLen + 1);
}  // namespace

bool ut_add_copy(StmtCopy** out, const uint8_t* record, ListAnchor* list) {
  Pool* pool = mm_get_pool(kEditorPool, ctl.sys_level);
  auto* node = static_cast<StmtCopy*>(mm_alloc(pool, sizeof(StmtCopy)));
  auto* copy = static_cast<uint8_t*>(mm_alloc(pool, kStmtCopySize));
  // Either allocation may have failed alone, so the other block is given back and the list stays
  // untouched.
  if (!node || !copy) {
    if (node) mm_free(node);
    if (copy) mm_free(copy);
    *out = nullptr;
    return false;
  }
  new (node) StmtCopy{};
  std::memcpy(copy, record, kStmtCopySize);
  node->record = copy;
  ut_add_to_lst(node, &node->link, list);
  *out = node;
  return true;
}

void ut_del_copy(StmtCopy* node, ListAnchor* list) {
  // Unlinking comes first because the link lies inside the node freed below.
  ut_remove_from_lst(node, &node->link, list);
  mm_free(node->record);
  mm_free(node);
}

}  // namespace vorn
