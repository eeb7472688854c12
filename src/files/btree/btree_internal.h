// Shared pieces of the index layer's own files (not for callers).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/bytes.h"
#include "files/btree/btree.h"

namespace vorn::btree {

using namespace keyfile;

// Deepest tree (and longest parent chain) believed: deeper means a cycle.
constexpr int kMaxDepth = 64;

// The selected index as the operations need it.
struct IndexShape {
  int index = -1;
  int key_length = 0;  // K
  int max_keys = 0;    // m
  int segments = 0;
  const uint8_t* def = nullptr;  // its definition in the file's header
  // When every segment is a byte segment in ascending order, the length of
  // the whole key's segments: whole keys then order as their bytes do
  // (compare_keys); 0 otherwise.
  int plain_length = 0;
};

// A page's bytes read through its layout (btree_format.h).
class PageView {
 public:
  PageView(uint8_t* bytes, int key_length) : b_(bytes), k_(key_length) {}

  uint32_t parent() const { return get_u32(b_, kPageParent); }
  void set_parent(uint32_t seek) { put_u32(b_, kPageParent, seek); }
  int count() const { return get_u16(b_, kPageCount); }
  void set_count(int n) { put_u16(b_, kPageCount, static_cast<uint16_t>(n)); }
  uint32_t down(int i) const { return get_u32(b_, down_offset(k_, i)); }
  void set_down(int i, uint32_t seek) { put_u32(b_, down_offset(k_, i), seek); }
  uint32_t rec(int i) const { return get_u32(b_, entry_offset(k_, i)); }
  const uint8_t* key(int i) const { return b_ + entry_offset(k_, i) + 4; }
  void set_entry(int i, uint32_t record_seek, const uint8_t* key);
  bool is_leaf() const { return down(0) == 0; }
  int key_length() const { return k_; }
  uint8_t* bytes() const { return b_; }

  // Entry i is {record seek i, key i, down pointer i + 1}.
  // Moves the entries from i on up by one and puts the new one at i.
  // False (nothing changed) when the page has no room.
  bool insert_entry(int i, uint32_t record_seek, const uint8_t* key, uint32_t right_down);
  // Removes key i with the down pointer right of it.
  void remove_entry(int i);
  // Removes key i with the down pointer left of it.
  void remove_entry_and_left(int i);
  // Where down pointer i leads; -1 when no down pointer of the page names child.
  int child_index(uint32_t child) const;

 private:
  uint8_t* b_;
  int k_;
};

// A page in a working buffer of its own.
struct Page : PageView {
  explicit Page(int key_length) : PageView(storage, key_length) {}
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  uint32_t seek = 0;
  alignas(8) uint8_t storage[kPageSize];
};

// --- file, header and page I/O (btree_file.cpp) ---

// The shape of index of the file's header as it stands; false when the
// header has no such index.
bool index_shape(const bt_file* file, int index, IndexShape* shape);

// Reads the header again. 0; 12 (reported) when the file holds a damaged
// header. A file without a header reads as a new header with no index.
uint16_t load_header(bt_access* a);
// The header and the selected index: 19 when no such index.
uint16_t load_index(bt_access* a, IndexShape* shape);
uint16_t write_header(bt_access* a);
uint16_t biread(bt_access* a, bt_buffer& d, int64_t seek);
uint16_t biwrite(bt_access* a, bt_buffer& d);

// Reads a page whole into its own buffer and checks it.
uint16_t read_page(bt_access* a, const IndexShape& s, Page& page, uint32_t seek);
uint16_t write_page(bt_access* a, Page& page);
// Reads a page into the access's page buffer (only its 8-byte header when
// its age is unchanged) and checks it.
uint16_t read_access_page(bt_access* a, const IndexShape& s, uint32_t seek);
inline PageView access_page(bt_access* a, const IndexShape& s) { return PageView(a->page, s.key_length); }
// Rewrites the parent pointer of a page.
uint16_t set_parent_of(bt_access* a, uint32_t child, uint32_t parent);

// A new page (from the free list or appended), written as new; page holds it.
uint16_t new_page(bt_access* a, Page& page);
uint16_t free_page(bt_access* a, uint32_t seek);

// The root of the selected index, corrected when the definition lags.
uint16_t find_root(bt_access* a, const IndexShape& s, uint32_t* root);
void set_root(bt_access* a, const IndexShape& s, uint32_t root);

// Reports a damaged index file and answers 12.
uint16_t damaged(bt_access* a, int line, const char* what, uint32_t seek);
bool valid_page_seek(const bt_access* a, uint32_t seek);

// Holds the index file's whole-file lock for its lifetime (none for an
// access reading without locks: see bt_access::lock_free).
class FileLock {
 public:
  explicit FileLock(bt_access* a);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }

 private:
  bt_access* a_;
  bool locked_;
  bool held_;
};

// Common start of an operation: in use, header, selected index.
uint16_t begin_operation(bt_access* a, IndexShape* shape);

// The same under the whole-file lock, held until the end of the scope.
class LockedOperation {
 public:
  LockedOperation(bt_access* a, IndexShape* shape);
  uint16_t status() const { return status_; }

 private:
  FileLock lock_;
  uint16_t status_;
};
inline uint16_t finish(bt_access* a, uint16_t status) {
  a->status = status;
  return status;
}

// --- keys (btree_keys.cpp) ---

// Eight bytes at p as one word in the processor's order, for comparisons.
inline uint64_t load_word(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
// A word of load_word in the order of its bytes in memory, first byte highest.
inline uint64_t in_byte_order(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// Whether the n bytes at a and b are the same, without a library call: keys
// are a few bytes long, and a call to memcmp costs more than comparing them.
inline bool same_bytes(const uint8_t* a, const uint8_t* b, int n) {
  for (; n >= 8; a += 8, b += 8, n -= 8)
    if (load_word(a) != load_word(b)) return false;
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return false;
  return true;
}

// The order of the n bytes at a against those at b as unsigned bytes, first
// byte first (memcmp's), as -1, 0 or 1: eight bytes a turn, each turn's
// words swapped into that order.
inline int compare_bytes(const uint8_t* a, const uint8_t* b, int n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    const uint64_t x = load_word(a), y = load_word(b);
    if (x != y) return in_byte_order(x) < in_byte_order(y) ? -1 : 1;
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

// Keys compared segment by segment, each by its type and direction.
int compare_keys_by_segment(const IndexShape& s, const uint8_t* search_key, const uint8_t* page_key, int segments);

// The order of search_key against page_key over their first segments: <0,
// 0 or >0. Whole keys of byte segments in ascending order (the common
// index) compare as their bytes.
inline int compare_keys(const IndexShape& s, const uint8_t* search_key, const uint8_t* page_key, int segments) {
  if (s.plain_length > 0 && segments >= s.segments) return compare_bytes(search_key, page_key, s.plain_length);
  return compare_keys_by_segment(s, search_key, page_key, segments);
}
int build_key(const IndexShape& s, const uint8_t* source, int length, uint8_t* key_out, bool packed);

// An index's whole-key order with its segments read from the definition
// once, for a caller that compares many keys of one index (the walk over a
// leaf): the order compare_keys gives over every segment. Byte segments and
// binary integers of 1, 2 or 4 bytes are compared inline; any other
// segment as compare_keys would.
class KeyOrder {
 public:
  explicit KeyOrder(const IndexShape& s);  // s outlives the order
  // compare_keys(s, a, b, s.segments) > 0.
  [[gnu::always_inline]] bool greater(const uint8_t* a, const uint8_t* b) const {
    if (whole_) return compare_keys(*whole_, a, b, whole_->segments) > 0;
    if (plain_length_ > 0) return compare_bytes(a, b, plain_length_) > 0;
    for (int i = 0; i < count_; ++i) {
      const Segment& g = segments_[i];
      int r;
      switch (g.form) {
        // Bytes in memcmp's order are a big-endian number's.
        case Form::kBytes2: r = three_way(get_u16be(a, g.at), get_u16be(b, g.at)); break;
        case Form::kBytes4: r = three_way(get_u32be(a, g.at), get_u32be(b, g.at)); break;
        case Form::kBytes: r = compare_bytes(a + g.at, b + g.at, g.length); break;
        case Form::kSigned32: r = three_way(get_i32(a, g.at), get_i32(b, g.at)); break;
        case Form::kUnsigned32: r = three_way(get_u32(a, g.at), get_u32(b, g.at)); break;
        default: r = compare_other(g, a, b); break;
      }
      if (g.descending) r = -r;
      if (r != 0) return r > 0;
    }
    return false;
  }

 private:
  enum class Form : uint8_t { kBytes2, kBytes4, kBytes, kSigned32, kUnsigned32, kOther };
  struct Segment {
    Form form;
    bool descending;
    uint8_t type;
    int at;  // in the key
    int length;
  };
  template <typename T>
  static int three_way(T x, T y) { return x < y ? -1 : x > y ? 1 : 0; }
  static int compare_other(const Segment& g, const uint8_t* a, const uint8_t* b);

  // A definition of more segments than an index may have is compared as
  // compare_keys compares it.
  const IndexShape* whole_ = nullptr;
  int plain_length_ = 0;
  int count_ = 0;
  Segment segments_[kMaxSegments];
};

// A search from or after a leading part of a key: the part of a byte
// segment that the given length cut off is filled with the bytes that sort
// first in the index's order (from) or last (after), so that the search
// stops at the first key that begins with that part, or passes every one,
// as a comparison over the given bytes alone does. Filled with zeros, a
// search after "SMITH" on an ascending key would stop at the first SMITH
// (every stored rest is greater than zeros), and one from "SMITH" on a
// descending key would pass them all. A binary or packed segment has no
// leading part that orders and is left as built. True when a part was
// filled.
bool fill_leading_part(const IndexShape& s, int length, uint8_t* key, int segments, bool after);
// Whether key begins with the leading part part of length bytes, which
// ends inside its last segment of segments, a byte segment.
bool begins_with(const IndexShape& s, const uint8_t* key, int length, int segments, const uint8_t* part);

struct PageSearch {
  bool found;
  int slot;  // the equal key, or the first greater key (count when none)
};
PageSearch search_page(const IndexShape& s, const PageView& page, const uint8_t* key, int segments);
// search_page over the first count entries, the count read once by the
// caller (a page another process may be writing can change its own).
PageSearch search_entries(const IndexShape& s, const PageView& page, int count, const uint8_t* key, int segments);

// --- positions (btree_search.cpp) ---

uint16_t bt_find(bt_access* a, const IndexShape& s, int op, const uint8_t* key, int segments);

// --- balancing (btree_balance.cpp) ---

// Splits a full page or merges a page that ran low, up the tree as needed.
uint16_t balance(bt_access* a, const IndexShape& s, uint32_t seek);
// A page holding m keys sheds keys to its siblings or splits.
uint16_t split(bt_access* a, const IndexShape& s, Page& page);
// A page below half full gives its keys to its siblings or borrows.
uint16_t merge(bt_access* a, const IndexShape& s, Page& page);

}  // namespace vorn::btree
