// Keeping pages between half full and full.
//
// A page that reaches m keys first sheds keys to its siblings when they have
// room enough, and splits otherwise; a page that falls below m div 2 keys
// gives its keys to its siblings when they can take them all (and goes to the
// free page list), or, when empty, borrows from them. Keys move between
// neighbours by rotation through the parent key between them. When the root
// loses its last key, its only child becomes the root.
#include <algorithm>

#include "files/btree/btree_internal.h"

namespace vorn::btree {

namespace {

uint16_t reparent(bt_access* a, const uint32_t* children, int n, uint32_t parent) {
  for (int i = 0; i < n; ++i)
    if (uint16_t st = set_parent_of(a, children[i], parent)) return st;
  return kBtOk;
}

// Moves k keys from right into left through the parent's key j.
uint16_t rotate_left(bt_access* a, const IndexShape& s, Page& parent, int j, Page& left, Page& right, int k) {
  if (k > right.count() || left.count() + k > s.max_keys) return damaged(a, __LINE__, "rotate_left", right.seek);
  uint32_t moved[kPageSize / 8];
  int n = 0;
  for (int t = 0; t < k; ++t) {
    const uint32_t child = right.down(0);
    left.insert_entry(left.count(), parent.rec(j), parent.key(j), child);
    parent.set_entry(j, right.rec(0), right.key(0));
    right.remove_entry_and_left(0);
    if (child != 0) moved[n++] = child;
  }
  return reparent(a, moved, n, left.seek);
}

// Moves k keys from left into right through the parent's key j.
uint16_t rotate_right(bt_access* a, const IndexShape& s, Page& parent, int j, Page& left, Page& right, int k) {
  if (k > left.count() || right.count() + k > s.max_keys) return damaged(a, __LINE__, "rotate_right", left.seek);
  uint32_t moved[kPageSize / 8];
  int n = 0;
  for (int t = 0; t < k; ++t) {
    const int c = left.count();
    const uint32_t child = left.down(c);
    right.insert_entry(0, parent.rec(j), parent.key(j), right.down(0));
    right.set_down(0, child);
    parent.set_entry(j, left.rec(c - 1), left.key(c - 1));
    left.remove_entry(c - 1);
    if (child != 0) moved[n++] = child;
  }
  return reparent(a, moved, n, right.seek);
}

uint16_t write_pages(bt_access* a, std::initializer_list<Page*> pages) {
  for (Page* p : pages)
    if (uint16_t st = write_page(a, *p)) return st;
  return kBtOk;
}

// The parent of page and page's place among its down pointers, with the
// siblings left and right of it where they exist.
struct Family {
  explicit Family(int key_length) : parent(key_length), left(key_length), right(key_length) {}
  Page parent, left, right;
  int place = -1;
  bool has_left = false, has_right = false;
  int siblings() const { return has_left + has_right; }
};

uint16_t read_family(bt_access* a, const IndexShape& s, const Page& page, Family& f) {
  if (uint16_t st = read_page(a, s, f.parent, page.parent())) return st;
  f.place = f.parent.child_index(page.seek);
  if (f.place < 0) return damaged(a, __LINE__, "read_family", f.parent.seek);
  f.has_left = f.place > 0;
  f.has_right = f.place < f.parent.count();
  if (f.has_left)
    if (uint16_t st = read_page(a, s, f.left, f.parent.down(f.place - 1))) return st;
  if (f.has_right)
    if (uint16_t st = read_page(a, s, f.right, f.parent.down(f.place + 1))) return st;
  return kBtOk;
}

// Splits page in two under its parent (a new root when it has none): its
// last key goes up, and half of the rest rotates into the new right page.
uint16_t real_split(bt_access* a, const IndexShape& s, Page& page) {
  Page parent(s.key_length);
  int place = 0;
  if (page.parent() == 0) {
    if (uint16_t st = new_page(a, parent)) return st;
    parent.set_down(0, page.seek);
    set_root(a, s, parent.seek);
    if (uint16_t st = write_header(a)) return st;
    page.set_parent(parent.seek);
  } else {
    if (uint16_t st = read_page(a, s, parent, page.parent())) return st;
    place = parent.child_index(page.seek);
    if (place < 0) return damaged(a, __LINE__, "real_split", parent.seek);
  }
  Page sibling(s.key_length);
  if (uint16_t st = new_page(a, sibling)) return st;
  sibling.set_parent(parent.seek);
  const int c = page.count();
  if (!parent.insert_entry(place, page.rec(c - 1), page.key(c - 1), sibling.seek))
    return damaged(a, __LINE__, "real_split", parent.seek);
  const uint32_t last_child = page.down(c);
  sibling.set_down(0, last_child);
  if (last_child != 0)
    if (uint16_t st = set_parent_of(a, last_child, sibling.seek)) return st;
  page.set_count(c - 1);
  if (uint16_t st = rotate_right(a, s, parent, place, page, sibling, page.count() / 2)) return st;
  if (uint16_t st = write_pages(a, {&page, &sibling, &parent})) return st;
  if (parent.count() >= s.max_keys) return balance(a, s, parent.seek);
  return kBtOk;
}

}  // namespace

uint16_t split(bt_access* a, const IndexShape& s, Page& page) {
  if (page.parent() == 0) return real_split(a, s, page);
  const int m = s.max_keys;
  Family f(s.key_length);
  if (uint16_t st = read_family(a, s, page, f)) return st;
  int room = 0;
  if (f.has_left) room += m - f.left.count() - 1;
  if (f.has_right) room += m - f.right.count() - 1;
  const int involved = 1 + f.siblings();
  if (room < m / 4 || room < 4 * involved - 4) return real_split(a, s, page);
  bool moved = false;
  if (const int k = f.has_left ? (m - f.left.count() - 1) / 2 : 0; k > 0) {
    if (uint16_t st = rotate_left(a, s, f.parent, f.place - 1, f.left, page, k)) return st;
    if (uint16_t st = write_page(a, f.left)) return st;
    moved = true;
  }
  if (const int k = f.has_right ? (m - f.right.count() - 1) / 2 : 0; k > 0) {
    if (uint16_t st = rotate_right(a, s, f.parent, f.place, page, f.right, k)) return st;
    if (uint16_t st = write_page(a, f.right)) return st;
    moved = true;
  }
  if (!moved) return real_split(a, s, page);
  return write_pages(a, {&page, &f.parent});
}

uint16_t merge(bt_access* a, const IndexShape& s, Page& page) {
  if (page.parent() == 0) return kBtOk;
  const int m = s.max_keys;
  Family f(s.key_length);
  if (uint16_t st = read_family(a, s, page, f)) return st;
  if (f.siblings() == 0) return kBtOk;
  const int c = page.count();
  const int total = c + (f.has_left ? f.left.count() : 0) + (f.has_right ? f.right.count() : 0);
  bool left_changed = false, right_changed = false;
  if (f.siblings() * (m - 1) - 2 > total) {
    // The siblings can take every key of the page.
    if (f.has_left) {
      const int k = std::min({total / f.siblings() - f.left.count(), m - 1 - f.left.count(), c});
      if (k > 0) {
        if (uint16_t st = rotate_left(a, s, f.parent, f.place - 1, f.left, page, k)) return st;
        left_changed = true;
      }
    }
    if (f.has_right) {
      const int k = std::min(page.count(), m - 1 - f.right.count());
      if (k > 0) {
        if (uint16_t st = rotate_right(a, s, f.parent, f.place, page, f.right, k)) return st;
        right_changed = true;
      }
    }
  } else {
    if (c > 0) return kBtOk;  // a page that still has keys stays as it is
    if (const int k = f.has_left ? f.left.count() - m / 2 : 0; k > 0) {
      if (uint16_t st = rotate_right(a, s, f.parent, f.place - 1, f.left, page, k)) return st;
      left_changed = true;
    }
    if (const int k = f.has_right ? f.right.count() - m / 2 : 0; k > 0) {
      if (uint16_t st = rotate_left(a, s, f.parent, f.place, page, f.right, k)) return st;
      right_changed = true;
    }
  }
  bool freed = false;
  if (page.count() == 0) {
    // The page's only down pointer and a parent key go to a sibling.
    const uint32_t child = page.down(0);
    Page* heir = nullptr;
    if (f.has_left && f.left.count() < m - 1) {
      f.left.insert_entry(f.left.count(), f.parent.rec(f.place - 1), f.parent.key(f.place - 1), child);
      f.parent.remove_entry(f.place - 1);
      heir = &f.left;
      left_changed = true;
    } else if (f.has_right) {
      f.right.insert_entry(0, f.parent.rec(f.place), f.parent.key(f.place), f.right.down(0));
      f.right.set_down(0, child);
      f.parent.remove_entry_and_left(f.place);
      heir = &f.right;
      right_changed = true;
    }
    if (heir) {
      if (child != 0)
        if (uint16_t st = set_parent_of(a, child, heir->seek)) return st;
      if (uint16_t st = free_page(a, page.seek)) return st;
      freed = true;
    }
  }
  if (left_changed)
    if (uint16_t st = write_page(a, f.left)) return st;
  if (right_changed)
    if (uint16_t st = write_page(a, f.right)) return st;
  if (!freed)
    if (uint16_t st = write_page(a, page)) return st;
  if (uint16_t st = write_page(a, f.parent)) return st;
  if (f.parent.count() >= m / 2) return kBtOk;
  if (f.parent.parent() != 0) return balance(a, s, f.parent.seek);
  if (f.parent.count() > 0 || !freed) return kBtOk;
  // The root lost its last key: its only child becomes the root.
  const uint32_t new_root = f.parent.down(0);
  if (uint16_t st = set_parent_of(a, new_root, 0)) return st;
  set_root(a, s, new_root);
  if (uint16_t st = write_header(a)) return st;
  return free_page(a, f.parent.seek);
}

uint16_t balance(bt_access* a, const IndexShape& s, uint32_t seek) {
  // Balancing climbs one level per call; parent pointers that loop would
  // climb for ever.
  static int levels = 0;
  if (levels > kMaxDepth) return damaged(a, __LINE__, "balance", seek);
  struct Climb {
    Climb() { ++levels; }
    ~Climb() { --levels; }
  } climb;
  Page page(s.key_length);
  if (uint16_t st = read_page(a, s, page, seek)) return st;
  if (page.count() < s.max_keys / 2 && page.parent() != 0) return merge(a, s, page);
  if (page.count() >= s.max_keys) return split(a, s, page);
  return kBtOk;
}

}  // namespace vorn::btree
