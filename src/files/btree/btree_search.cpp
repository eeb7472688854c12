// Searching and stepping: the access's position in an index.
//
// A position is a page, a slot, the key in that slot and its record seek.
// Between operations other copies of the engine may change the tree; before
// stepping, an access finds its place again (locate): the buffered page still
// holds the key in the slot, or the key is searched again, and when it has
// gone meanwhile, the first greater key is the next one.
//
// A search copies into the access's buffer only the page it ends on: the
// inner pages it passes through are searched where they lie in the index
// file's mapping (descend_in_place).
#include <optional>

#include "files/btree/btree_internal.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/descriptors/record_locks.h"
#include "platform/mapped_file.h"

namespace vorn::btree {

namespace {

// An inner page a search passes through, searched where it lies in the
// index file's mapping instead of copied into the access's buffer.
struct InnerStep {
  const IndexShape* shape;
  const uint8_t* page;
  const uint8_t* key;
  int segments;
  uint32_t below;  // the page the key leads to
};

// Under the fault guard: true when the page is an inner page of a count
// the format allows, the key is not on it, and its down pointer is read.
// Nothing is kept from the page but that pointer, which the caller checks
// as it checks every page seek; a page another process is writing may be
// torn, as a copy of it may be, and a read without lock does not stand
// then (its record and the journal's change number are checked after).
bool step_inner_page(void* context) {
  InnerStep& step = *static_cast<InnerStep*>(context);
  const IndexShape& s = *step.shape;
  const PageView p(const_cast<uint8_t*>(step.page), s.key_length);  // only read
  const int count = p.count();
  if (count > s.max_keys || p.is_leaf()) return false;
  const PageSearch r = search_entries(s, p, count, step.key, step.segments);
  if (r.found) return false;
  step.below = p.down(r.slot);
  return true;
}

// The page below page on the way to key, found without copying page: false
// when page is a leaf, holds the key, or is not in the mapping; the caller
// then reads it into the access's buffer, where the search ends.
bool descend_in_place(const bt_access* a, const IndexShape& s, uint32_t page, const uint8_t* key, int segments,
                      uint32_t* below) {
  const MappedView view = fd_mapped_view(a->file->slot);
  if (!view.holds(page, kPageSize) || !valid_page_seek(a, page)) return false;
  InnerStep step{&s, view.base + page, key, segments, 0};
  if (!mapped_guarded(step_inner_page, &step)) return false;
  *below = step.below;
  return true;
}

// The key in the slot of the page in the access's buffer becomes current.
void set_current(bt_access* a, const IndexShape& s, uint32_t page, int slot) {
  const PageView p = access_page(a, s);
  a->cur_page = page;
  a->cur_slot = static_cast<int16_t>(slot);
  a->cur_rec = p.rec(slot);
  std::memcpy(a->cur_key, p.key(slot), static_cast<size_t>(s.key_length));
  a->pos_index = s.index;
}

// From the end of page child, up through the parents to the first key after
// the pointer followed; 8 past the root.
uint16_t climb_to_next(bt_access* a, const IndexShape& s, uint32_t child) {
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    if (uint16_t st = read_access_page(a, s, child)) return st;
    const uint32_t parent = access_page(a, s).parent();
    if (parent == 0) return kBtEnd;
    if (uint16_t st = read_access_page(a, s, parent)) return st;
    const PageView p = access_page(a, s);
    const int i = p.child_index(child);
    if (i < 0) return damaged(a, __LINE__, "climb_to_next", parent);
    if (i < p.count()) {
      set_current(a, s, parent, i);
      return kBtOk;
    }
    child = parent;
  }
  return damaged(a, __LINE__, "climb_to_next", child);
}

// Down the first pointers from page to a leaf, whose first key becomes current.
uint16_t descend_leftmost(bt_access* a, const IndexShape& s, uint32_t page) {
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    if (uint16_t st = read_access_page(a, s, page)) return st;
    const PageView p = access_page(a, s);
    if (!p.is_leaf()) {
      page = p.down(0);
      continue;
    }
    if (p.count() == 0) {
      if (p.parent() == 0) return kBtEnd;
      return damaged(a, __LINE__, "descend_leftmost", page);
    }
    set_current(a, s, page, 0);
    return kBtOk;
  }
  return damaged(a, __LINE__, "descend_leftmost", page);
}

// Steps from the current key to the next one in key order.
uint16_t advance(bt_access* a, const IndexShape& s) {
  const uint32_t page = static_cast<uint32_t>(a->cur_page);
  if (uint16_t st = read_access_page(a, s, page)) return st;
  const PageView p = access_page(a, s);
  const int slot = a->cur_slot;
  if (slot < 0 || slot >= p.count()) return damaged(a, __LINE__, "advance", page);
  if (const uint32_t right = p.down(slot + 1); right != 0) return descend_leftmost(a, s, right);
  if (slot + 1 < p.count()) {
    set_current(a, s, page, slot + 1);
    return kBtOk;
  }
  return climb_to_next(a, s, page);
}

// Finds the position again: the state is 2 on the same key, 4 on the first
// greater key (op with bit 4) when the key has gone.
uint16_t locate(bt_access* a, const IndexShape& s, int op) {
  if (a->cur_slot >= 0 && (op & kBtOpEqual) && a->cur_page > 0 &&
      read_access_page(a, s, static_cast<uint32_t>(a->cur_page)) == kBtOk) {
    const PageView p = access_page(a, s);
    if (a->cur_slot < p.count() && p.rec(a->cur_slot) == a->cur_rec &&
        same_bytes(p.key(a->cur_slot), a->cur_key, s.key_length)) {
      a->pos_state = kBtOnEqual;
      return kBtOk;
    }
  }
  uint8_t key[256];
  std::memcpy(key, a->cur_key, sizeof key);
  const int64_t record = a->cur_rec;
  if (uint16_t st = bt_find(a, s, op, key, s.segments)) return st;
  if (a->cur_rec != record && !(op & kBtOpGreater)) return kBtNotFound;
  return kBtOk;
}

bool has_position(const bt_access* a, const IndexShape& s) {
  return a->pos_index == s.index && a->cur_rec >= 0 && a->cur_page > 0;
}

}  // namespace

// Searches the selected index for key over its first segments.
uint16_t bt_find(bt_access* a, const IndexShape& s, int op, const uint8_t* key, int segments) {
  uint32_t page;
  if (uint16_t st = find_root(a, s, &page)) return st;
  const bool whole = segments >= s.segments;
  bool equal = false;
  uint32_t match_page = 0;  // the latest equal key met on the way down
  int match_slot = -1;
  int slot = 0;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return damaged(a, __LINE__, "bt_find", page);
    uint32_t below = 0;
    if (descend_in_place(a, s, page, key, segments, &below)) {
      page = below;
      continue;
    }
    if (uint16_t st = read_access_page(a, s, page)) return st;
    const PageView p = access_page(a, s);
    const PageSearch r = search_page(s, p, key, segments);
    slot = r.slot;
    if (r.found) {
      match_page = page;
      match_slot = r.slot;
      // A partial key looks for an earlier equal key left of this one.
      if (whole || p.down(r.slot) == 0) {
        equal = true;
        break;
      }
    }
    if (p.is_leaf()) break;
    page = p.down(r.slot);
  }
  if (!equal && match_slot >= 0) {
    // No closer match below: the one remembered is the first equal key.
    if (uint16_t st = read_access_page(a, s, match_page)) return st;
    page = match_page;
    slot = match_slot;
    equal = true;
  }
  if (equal) {
    set_current(a, s, page, slot);
    if (op & kBtOpEqual) {
      a->pos_state = kBtOnEqual;
      return kBtOk;
    }
    // Greater: past every key equal on the compared segments. Every step
    // must reach a greater key, or a damaged tree could bring it round.
    uint8_t last[256];
    do {
      std::memcpy(last, a->cur_key, sizeof last);
      const uint16_t st = advance(a, s);
      if (st == kBtEnd) return kBtNotFound;
      if (st != kBtOk) return st;
      if (compare_keys(s, a->cur_key, last, s.segments) <= 0)
        return damaged(a, __LINE__, "bt_find", static_cast<uint32_t>(a->cur_page));
    } while (compare_keys(s, key, a->cur_key, segments) >= 0);
    a->pos_state = kBtOnGreater;
    return kBtOk;
  }
  const PageView leaf = access_page(a, s);
  if ((op & kBtOpGreater) && slot == leaf.count()) {
    if (uint16_t st = climb_to_next(a, s, page)) return st;
    a->pos_state = kBtOnGreater;
    return kBtOk;
  }
  if (leaf.count() == 0 && leaf.parent() != 0) return damaged(a, __LINE__, "bt_find", page);
  if (slot >= leaf.count()) return kBtNotFound;
  set_current(a, s, page, slot);
  if (!(op & kBtOpGreater)) return kBtNotFound;
  a->pos_state = kBtOnGreater;
  return kBtOk;
}

}  // namespace vorn::btree

namespace vorn {

using namespace btree;

uint16_t bt_find_rec(bt_access* access, int op, const uint8_t* key, int length, bool packed) {
  IndexShape s;
  if (uint16_t st = begin_operation(access, &s)) return finish(access, st);
  if (op == 0) op = kBtOpEqual;
  uint8_t search_key[256] = {};
  const int segments = build_key(s, key, length, search_key, packed);
  if (op == kBtOpEqual && fill_leading_part(s, length, search_key, segments, false)) {
    // An equal key given only in part, ending inside a field of characters:
    // the first key that begins with it. Taken whole, the field's cut-off
    // rest (zeros) would have to be in the index too, and a record whose key
    // begins with the part would never be found.
    uint16_t st = bt_find(access, s, kBtOpGreaterEqual, search_key, segments);
    if (st == kBtEnd || (st == kBtOk && !begins_with(s, access->cur_key, length, segments, search_key)))
      st = kBtNotFound;
    if (st == kBtOk) access->pos_state = kBtOnEqual;
    return finish(access, st);
  }
  if (op == kBtOpGreater || op == kBtOpGreaterEqual)
    fill_leading_part(s, length, search_key, segments, op == kBtOpGreater);
  return finish(access, bt_find(access, s, op, search_key, segments));
}

uint16_t bt_first(bt_access* access) {
  IndexShape s;
  const LockedOperation op(access, &s);
  if (op.status()) return finish(access, op.status());
  uint32_t root;
  if (uint16_t st = find_root(access, s, &root)) return finish(access, st);
  const uint16_t st = descend_leftmost(access, s, root);
  if (st == kBtEnd) {
    // An empty index: no position.
    access->cur_slot = -1;
    access->cur_rec = -1;
    access->pos_index = s.index;
  } else if (st == kBtOk) {
    access->pos_state = kBtOnEqual;
  }
  return finish(access, st);
}

uint16_t bt_next(bt_access* access) {
  IndexShape s;
  const LockedOperation op(access, &s);
  if (op.status()) return finish(access, op.status());
  if (!has_position(access, s)) return finish(access, kBtEnd);
  uint16_t st = locate(access, s, kBtOpGreaterEqual);
  if (st == kBtNotFound || st == kBtEnd) return finish(access, kBtEnd);
  if (st != kBtOk) return finish(access, st);
  if (access->pos_state == kBtOnGreater) return finish(access, kBtOk);  // the old key went
  uint8_t last[256];
  std::memcpy(last, access->cur_key, sizeof last);
  st = advance(access, s);
  // Every step goes to a greater key: a page whose parent pointer leads
  // elsewhere in the tree would otherwise bring a scan round again.
  if (st == kBtOk && compare_keys(s, access->cur_key, last, s.segments) <= 0)
    st = damaged(access, __LINE__, "bt_next", static_cast<uint32_t>(access->cur_page));
  if (st == kBtOk) access->pos_state = kBtOnEqual;
  return finish(access, st);
}

namespace {

// The page of the access's position as its buffer holds it, with the
// index's shape: none unless the access stands on an entry of its selected
// index, the page's key count is within the index's limit and the buffer
// still shows that entry where the position was left. Only read through,
// never written: the view's constness is the caller's.
std::optional<PageView> position_page(const bt_access* access, IndexShape* s) {
  const bt_buffer& buffered = access->page_buf;
  if (!(access->flags & kBtInUse) || access->pos_index != access->index || access->pos_state != kBtOnEqual ||
      access->cur_slot < 0 || buffered.age == 0 || buffered.seek != access->cur_page ||
      !index_shape(access->file, access->pos_index, s))
    return std::nullopt;
  const PageView p(const_cast<uint8_t*>(access->page), s->key_length);
  const int slot = access->cur_slot;
  if (p.count() > s->max_keys || slot >= p.count()) return std::nullopt;
  if (p.rec(slot) != access->cur_rec || !same_bytes(p.key(slot), access->cur_key, s->key_length))
    return std::nullopt;
  return p;
}

}  // namespace

bool bt_peek_next_on_leaf(const bt_access* access, int distance, bt_leaf_step* step) {
  IndexShape s;
  const std::optional<PageView> page = position_page(access, &s);
  if (!page) return false;
  const PageView& p = *page;
  const int slot = access->cur_slot;
  const int count = p.count();
  // The next key on this page, and no subtree between: what advance takes.
  if (slot + 1 >= count || p.down(slot + 1) != 0) return false;
  if (compare_keys(s, p.key(slot + 1), access->cur_key, s.segments) <= 0) return false;
  step->slot = static_cast<int16_t>(slot + 1);
  step->record = p.rec(slot + 1);
  step->key = p.key(slot + 1);
  step->key_length = s.key_length;
  step->ahead = slot + 1 + distance < count ? p.rec(slot + 1 + distance) : -1;
  step->index_def = s.def;
  step->segments = s.segments;
  return true;
}

void bt_take_leaf_step(bt_access* access, const bt_leaf_step& step) {
  access->cur_slot = step.slot;
  access->cur_rec = step.record;
  std::memcpy(access->cur_key, step.key, static_cast<size_t>(step.key_length));
  finish(access, kBtOk);
}

bool bt_leaf_run_from_position(const bt_access* access, bt_leaf_run* run) {
  IndexShape s;
  const std::optional<PageView> page = position_page(access, &s);
  if (!page) return false;
  const PageView& p = *page;
  const int first = access->cur_slot;
  const int count = p.count();
  // Each next key of the page with no subtree before it, and greater than
  // the key before: what bt_peek_next_on_leaf lets a step take. The first
  // that is not ends the run; bt_next then meets it as it would today.
  const KeyOrder order(s);
  int last = first;
  while (last + 1 < count && p.down(last + 1) == 0 && order.greater(p.key(last + 1), p.key(last))) ++last;
  run->entries = p.key(first) - 4;
  run->stride = s.key_length + 8;
  run->key_length = s.key_length;
  run->count = last - first + 1;
  return true;
}

void bt_take_leaf_run(bt_access* access, const bt_leaf_run& run) {
  const int last = run.count - 1;
  access->cur_slot = static_cast<int16_t>(access->cur_slot + last);
  access->cur_rec = run.record(last);
  std::memcpy(access->cur_key, run.key(last), static_cast<size_t>(run.key_length));
  finish(access, kBtOk);
}

}  // namespace vorn
