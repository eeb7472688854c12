// Key building and comparison, and the search inside one page.
#include <algorithm>
#include <cstdlib>

#include "core/error_report.h"
#include "conversions/packed_decimal.h"
#include "files/btree/btree_internal.h"
#include "platform/environment.h"

namespace vorn {

namespace {
// True pads a key that ends inside a segment with zeros; false copies that segment whole from the
// caller's bytes.
bool zero_fill_partial_segment = true;

uint8_t seg_type(const btree::IndexShape& s, int i) { return get_u8(s.def, keyfile::segment_offset(i) + keyfile::kSegType); }
int seg_length(const btree::IndexShape& s, int i) { return get_u8(s.def, keyfile::segment_offset(i) + keyfile::kSegLength); }
int seg_offset(const btree::IndexShape& s, int i) { return get_u16(s.def, keyfile::segment_offset(i) + keyfile::kSegOffset); }

int sign_of(long long d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Values are widened to long long before the subtraction, so it cannot wrap: unsigned 4294967295
// against 1 gives 1, while the same bytes read as signed are -1 and give -1.
int compare_binary(const uint8_t* a, const uint8_t* b, int length, bool is_unsigned) {
  switch (length) {
    case 1:
      return is_unsigned ? sign_of(static_cast<long long>(a[0]) - b[0])
                         : sign_of(static_cast<long long>(static_cast<int8_t>(a[0])) - static_cast<int8_t>(b[0]));
    case 2:
      return is_unsigned ? sign_of(static_cast<long long>(get_u16(a, 0)) - get_u16(b, 0))
                         : sign_of(static_cast<long long>(get_i16(a, 0)) - get_i16(b, 0));
    case 4:
      return is_unsigned ? sign_of(static_cast<long long>(get_u32(a, 0)) - get_u32(b, 0))
                         : sign_of(static_cast<long long>(get_i32(a, 0)) - get_i32(b, 0));
  }
  sys_err("BT.C", __LINE__, "bt.c bkeycmp, invalid switch case");
  return 0;
}

int compare_segment(uint8_t type, const uint8_t* a, const uint8_t* b, int length) {
  switch (type & keyfile::kCmpKindMask) {
    case keyfile::kCmpBytes:
      // Segments are a few bytes: compared inline, a library call costs more.
      return btree::compare_bytes(a, b, length);
    case keyfile::kCmpBinary:
      return compare_binary(a, b, length, (type & keyfile::kCmpUnsigned) != 0);
    case keyfile::kCmpPacked:
      return length > 0 ? pd_cmp(a, length, b, length) : 0;
    default:
      return 0;  // not compared
  }
}
}  // namespace

void bt_init() { zero_fill_partial_segment = env_value(EnvVar::part_seg) == nullptr; }

namespace btree {

// length counts key bytes, even when source is a record whose segments are taken from their own
// offsets. The result counts a cut segment too: with segments of 4 and 6 bytes and length 7, the
// second gets 3 bytes and 3 zeros, and 2 is returned.
int build_key(const IndexShape& s, const uint8_t* source, int length, uint8_t* key_out, bool packed) {
  int pos = 0;
  int built = 0;
  for (int i = 0; i < s.segments; ++i) {
    if (pos >= length) break;
    const int len = seg_length(s, i);
    const uint8_t* from = packed ? source + pos : source + seg_offset(s, i);
    if (pos + len > length && zero_fill_partial_segment) {
      std::memset(key_out + pos, 0, static_cast<size_t>(len));
      std::memcpy(key_out + pos, from, static_cast<size_t>(length - pos));
    } else {
      // Without zero filling a cut segment is copied at full length, so source must hold bytes
      // past length.
      std::memcpy(key_out + pos, from, static_cast<size_t>(len));
    }
    pos += len;
    ++built;
  }
  return built;
}

// Pads the cut end of the last segment so that the key sorts at the front (after false) or the
// back (after true) of the keys that begin with the given part. Returns true only when it has
// padded.
bool fill_leading_part(const IndexShape& s, int length, uint8_t* key, int segments, bool after) {
  if (!zero_fill_partial_segment || segments <= 0) return false;  // VORN_PART_SEG: the caller's bytes stand
  int end = 0;
  for (int i = 0; i < segments; ++i) end += seg_length(s, i);
  if (length >= end) return false;  // no segment cut
  const uint8_t type = seg_type(s, segments - 1);
  // Only in a segment of bytes do the leading bytes mark out a range; padding a number would just
  // make another number.
  if ((type & keyfile::kCmpKindMask) != keyfile::kCmpBytes) return false;
  const bool descending = (type & keyfile::kCmpDescending) != 0;
  // Ascending gives 00 for the front and FF for the back; a descending segment swaps the two. With
  // segments of 4 and 6 bytes and length 7, bytes 7 to 9 are set.
  std::memset(key + length, after != descending ? 0xFF : 0x00, static_cast<size_t>(end - length));
  return true;
}

// Whole segments compare by their types, the last one as raw bytes up to length. length must reach
// into that last segment, as it does for the count build_key returns, or length - cut would go
// negative.
bool begins_with(const IndexShape& s, const uint8_t* key, int length, int segments, const uint8_t* part) {
  if (segments <= 0) return true;
  int cut = 0;
  for (int i = 0; i < segments - 1; ++i) cut += seg_length(s, i);
  return compare_keys(s, part, key, segments - 1) == 0 &&
         std::memcmp(part + cut, key + cut, static_cast<size_t>(length - cut)) == 0;
}

// Positive when search_key comes later in index order; the first differing segment decides.
int compare_keys_by_segment(const IndexShape& s, const uint8_t* search_key, const uint8_t* page_key, int segments) {
  if (segments > s.segments) segments = s.segments;
  int pos = 0;
  for (int i = 0; i < segments; ++i) {
    const uint8_t type = seg_type(s, i);
    const int len = seg_length(s, i);
    int r = compare_segment(type, search_key + pos, page_key + pos, len);
    if (type & kCmpDescending) r = -r;
    if (r != 0) return r;
    pos += len;
  }
  return 0;
}

// Works out each segment's form and place once, so that repeated comparisons need not read the
// definition again. With too many segments for the table it keeps a pointer to s instead, so s
// must then outlive this object.
KeyOrder::KeyOrder(const IndexShape& s) : plain_length_(s.plain_length) {
  if (s.segments > kMaxSegments) {
    whole_ = &s;
    return;
  }
  count_ = s.segments;
  int at = 0;
  for (int i = 0; i < count_; ++i) {
    const uint8_t type = seg_type(s, i);
    const int length = seg_length(s, i);
    Form form = Form::kOther;
    if ((type & kCmpKindMask) == kCmpBytes) form = length == 2 ? Form::kBytes2 : length == 4 ? Form::kBytes4 : Form::kBytes;
    if ((type & kCmpKindMask) == kCmpBinary && length == 4) form = type & kCmpUnsigned ? Form::kUnsigned32 : Form::kSigned32;
    segments_[i] = Segment{form, (type & kCmpDescending) != 0, type, at, length};
    at += length;
  }
}

// The descending flag is not applied here: the result is for ascending order.
int KeyOrder::compare_other(const Segment& g, const uint8_t* a, const uint8_t* b) {
  return compare_segment(g.type, a + g.at, b + g.at, g.length);
}

// Binary search. An equal key found by a partial key is the first equal one
// of the page, so that a partial search reaches the first key in order.
PageSearch search_page(const IndexShape& s, const PageView& page, const uint8_t* key, int segments) {
  return search_entries(s, page, page.count(), key, segments);
}

// A miss returns the slot of the first greater key, or count when there is none; the down pointer
// of that number leads on towards the key.
PageSearch search_entries(const IndexShape& s, const PageView& page, int count, const uint8_t* key, int segments) {
  const bool whole = segments >= s.segments;
  int lo = 0;
  int hi = count;
  while (lo < hi) {
    const int mid = (lo + hi - 1) / 2;
    const int r = compare_keys(s, key, page.key(mid), segments);
    if (r > 0) {
      lo = mid + 1;
    } else if (r < 0) {
      hi = mid;
    } else {
      if (whole || mid == lo) return {true, mid};
      // Keeps the equal key in range while an earlier one is sought. With 5 keys and a partial key
      // equal to slots 1 to 3, mid is 2, then 1, then 0 (too small), then 1 again, now equal to
      // lo: found.
      hi = mid + 1;
    }
  }
  return {false, lo};
}

}  // namespace btree

int bt_mkkey(const bt_file* file, int index, const uint8_t* source, int length, uint8_t* key_out, bool packed) {
  btree::IndexShape s;
  if (!btree::index_shape(file, index, &s)) return 0;
  return btree::build_key(s, source, length, key_out, packed);
}

bool bt_same_key_bytes(const bt_file* file, int index, const uint8_t* a, const uint8_t* b) {
  btree::IndexShape s;
  if (!btree::index_shape(file, index, &s)) return false;
  for (int i = 0; i < s.segments; ++i) {
    const int offset = seg_offset(s, i);
    if (!btree::same_bytes(a + offset, b + offset, seg_length(s, i))) return false;
  }
  return true;
}

int bt_key_length(const bt_file* file, int index) {
  btree::IndexShape s;
  return btree::index_shape(file, index, &s) ? s.key_length : 0;
}

namespace {

// Whether record carries key of the index of shape s: the key built from it
// would be the segments one after the other, then zeros up to the key
// length.
bool record_has_key(const btree::IndexShape& s, const uint8_t* record, uint32_t length, const uint8_t* key) {
  if (s.segments == 1 && seg_length(s, 0) == s.key_length) {
    // One segment as long as the key (the common index): no zeros to check
    // unless the record ends inside it.
    const uint32_t offset = static_cast<uint32_t>(seg_offset(s, 0));
    // offset is tested first because length - offset is unsigned and would wrap for a record that
    // ends before the segment.
    if (offset <= length && static_cast<uint32_t>(s.key_length) <= length - offset)
      return btree::same_bytes(record + offset, key, s.key_length);
  }
  int pos = 0;
  for (int i = 0; i < s.segments && pos < s.key_length; ++i) {
    const int len = std::min(seg_length(s, i), s.key_length - pos);
    const uint32_t offset = static_cast<uint32_t>(seg_offset(s, i));
    // For a segment of 6 bytes at offset 10 in a record of 12, 2 bytes are compared and the other
    // 4 key bytes must be zero.
    const int present = offset >= length ? 0 : static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(len), length - offset));
    if (!btree::same_bytes(record + offset, key + pos, present)) return false;
    for (int j = present; j < len; ++j)
      if (key[pos + j] != 0) return false;
    pos += len;
  }
  for (; pos < s.key_length; ++pos)
    if (key[pos] != 0) return false;
  return true;
}

}  // namespace

bool bt_record_has_key(const bt_file* file, int index, const uint8_t* record, uint32_t length,
                       const uint8_t* key) {
  btree::IndexShape s;
  return btree::index_shape(file, index, &s) && record_has_key(s, record, length, key);
}

bool bt_step_record_has_key(const bt_leaf_step& step, const uint8_t* record, uint32_t length) {
  btree::IndexShape s;
  s.def = step.index_def;
  s.segments = step.segments;
  s.key_length = step.key_length;
  return s.def && record_has_key(s, record, length, step.key);
}

int bkeycmp(const bt_file* file, int index, const uint8_t* search_key, const uint8_t* page_key, int segments) {
  btree::IndexShape s;
  // An index without a shape also gives 0, the same as equal keys.
  if (!btree::index_shape(file, index, &s)) return 0;
  return btree::compare_keys(s, search_key, page_key, segments);
}

}  // namespace vorn
