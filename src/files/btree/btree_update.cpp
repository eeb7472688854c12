// Inserting, deleting and replacing the keys of a record.
#include "files/btree/btree_internal.h"

namespace vorn {

using namespace btree;

namespace {

// Down from the root to the page holding key (found) or to the leaf where it
// belongs. An insertion refuses a page that is already full.
uint16_t descend_to_key(bt_access* a, const IndexShape& s, const uint8_t* key, Page& page, PageSearch* result,
                        bool inserting) {
  uint32_t seek;
  if (uint16_t st = find_root(a, s, &seek)) return st;
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    if (uint16_t st = read_page(a, s, page, seek)) return st;
    if (inserting && page.count() >= s.max_keys) return damaged(a, __LINE__, "bt_add", seek);
    *result = search_page(s, page, key, s.segments);
    if (result->found || page.is_leaf()) return kBtOk;
    seek = page.down(result->slot);
  }
  return damaged(a, __LINE__, "descend_to_key", seek);
}

uint16_t remove_from_leaf(bt_access* a, const IndexShape& s, Page& leaf, int slot) {
  leaf.remove_entry(slot);
  if (uint16_t st = write_page(a, leaf)) return st;
  if (leaf.parent() != 0 && leaf.count() < s.max_keys / 2) return merge(a, s, leaf);
  return kBtOk;
}

uint16_t delete_key(bt_access* a, const IndexShape& s, const uint8_t* key, uint32_t record_seek) {
  Page page(s.key_length);
  PageSearch at;
  if (uint16_t st = descend_to_key(a, s, key, page, &at, false)) return st;
  if (!at.found || page.rec(at.slot) != record_seek) return kBtNotFound;
  const uint32_t right = page.down(at.slot + 1);
  if (right == 0) return remove_from_leaf(a, s, page, at.slot);
  // An inner key: the first key of its right subtree takes its place.
  Page leaf(s.key_length);
  uint32_t seek = right;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return damaged(a, __LINE__, "bt_del", seek);
    if (uint16_t st = read_page(a, s, leaf, seek)) return st;
    if (leaf.is_leaf()) break;
    seek = leaf.down(0);
  }
  if (leaf.count() == 0) return damaged(a, __LINE__, "bt_del", seek);
  page.set_entry(at.slot, leaf.rec(0), leaf.key(0));
  if (uint16_t st = write_page(a, page)) return st;
  return remove_from_leaf(a, s, leaf, 0);
}

}  // namespace

uint16_t bt_add(bt_access* access, const uint8_t* record, uint32_t record_seek) {
  IndexShape s;
  const LockedOperation op(access, &s);
  if (op.status()) return finish(access, op.status());
  uint8_t key[256] = {};
  build_key(s, record, kBtWholeRecord, key, false);
  Page leaf(s.key_length);
  PageSearch at;
  if (uint16_t st = descend_to_key(access, s, key, leaf, &at, true)) return finish(access, st);
  if (at.found) return finish(access, kBtDuplicate);
  leaf.insert_entry(at.slot, record_seek, key, 0);
  if (uint16_t st = write_page(access, leaf)) return finish(access, st);
  if (leaf.count() >= s.max_keys) return finish(access, split(access, s, leaf));
  return finish(access, kBtOk);
}

uint16_t bt_del(bt_access* access, const uint8_t* record, uint32_t record_seek) {
  IndexShape s;
  const LockedOperation op(access, &s);
  if (op.status()) return finish(access, op.status());
  uint8_t key[256] = {};
  build_key(s, record, kBtWholeRecord, key, false);
  return finish(access, delete_key(access, s, key, record_seek));
}

uint16_t bt_replace(bt_access* access, const uint8_t* old_record, const uint8_t* new_record, uint32_t record_seek) {
  IndexShape s;
  // Both steps under one hold of the lock, so no other copy sees neither key.
  const LockedOperation op(access, &s);
  if (op.status()) return finish(access, op.status());
  uint8_t old_key[256] = {};
  uint8_t new_key[256] = {};
  build_key(s, old_record, kBtWholeRecord, old_key, false);
  build_key(s, new_record, kBtWholeRecord, new_key, false);
  // Keys equal in the index's order (segments not compared may differ) stay.
  if (compare_keys(s, new_key, old_key, s.segments) == 0) return finish(access, kBtOk);
  const uint16_t st = bt_add(access, new_record, record_seek);
  if (st != kBtOk && st != kBtNewIndex) return finish(access, st);
  return bt_del(access, old_record, record_seek);
}

}  // namespace vorn
