/*
 * Edits and searches a page's entries in place, each a record seek, a key and the down pointer to
 * its right, keeping the entries contiguous and the count in step.
 */
#include "files/btree/btree_internal.h"

namespace vorn::btree {

void PageView::set_entry(int i, uint32_t record_seek, const uint8_t* key) {
  put_u32(b_, entry_offset(k_, i), record_seek);
  std::memmove(b_ + entry_offset(k_, i) + 4, key, static_cast<size_t>(k_));
}

bool PageView::insert_entry(int i, uint32_t record_seek, const uint8_t* key, uint32_t right_down) {
  const int c = count();
  if (c + 1 > max_keys(k_) || i < 0 || i > c) return false;
  const size_t stride = static_cast<size_t>(k_) + 8;
  std::memmove(b_ + entry_offset(k_, i + 1), b_ + entry_offset(k_, i), static_cast<size_t>(c - i) * stride);
  set_entry(i, record_seek, key);
  set_down(i + 1, right_down);
  set_count(c + 1);
  return true;
}

void PageView::remove_entry(int i) {
  const int c = count();
  if (i < 0 || i >= c) return;
  const size_t stride = static_cast<size_t>(k_) + 8;
  std::memmove(b_ + entry_offset(k_, i), b_ + entry_offset(k_, i + 1), static_cast<size_t>(c - 1 - i) * stride);
  set_count(c - 1);
}

void PageView::remove_entry_and_left(int i) {
  if (i < 0 || i >= count()) return;
  // The right pointer takes the left one's place first, since remove_entry drops the pointer to
  // the right of entry i.
  set_down(i, down(i + 1));
  remove_entry(i);
}

int PageView::child_index(uint32_t child) const {
  // A page has one more down pointer than keys, so count() itself is a valid index.
  for (int i = 0; i <= count(); ++i)
    if (down(i) == child) return i;
  return -1;
}

}  // namespace vorn::btree
