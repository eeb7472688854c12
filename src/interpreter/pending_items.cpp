/*
 * Takes run-time items off the process's pending list and off the frame's window. Both the list
 * and the window come through process_seams, whose hooks may be unset.
 */
#include "interpreter/pending_items.h"

#include "core/pool_memory.h"
#include "interpreter/interpreter_seams.h"
#include "terminal/window_manager/items.h"

namespace vorn {

namespace {

ListAnchor* list_of(const ep_ctx& ctx) {
  return ctx.process && process_seams.pending_items ? process_seams.pending_items(ctx.process) : nullptr;
}

}  // namespace

void ii_flush_item(ep_ctx& ctx, PendingItem* entry) {
  // Unlinked before mm_free below, or the list would still point at freed memory. The caller must
  // not use the entry afterwards.
  if (ListAnchor* list = list_of(ctx)) ut_remove_from_lst(entry, &entry->link, list);
  wnd* window = process_seams.frame_window ? process_seams.frame_window(ctx.process) : nullptr;
  // An item the window no longer holds has nothing left to remove.
  if (window) wm_remove_itm(window, entry->row, entry->column, entry->flags | kPendingItemRemoveBits, 0);
  mm_free(entry);
}

void ii_flush_items(ep_ctx& ctx) {
  // The loop below takes the head afresh each time, because the flush has just freed the previous
  // one.
  ListAnchor* list = list_of(ctx);
  if (!list) return;
  while (list->first) ii_flush_item(ctx, static_cast<PendingItem*>(list->first));
}

}  // namespace vorn
