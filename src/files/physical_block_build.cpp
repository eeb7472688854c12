// Building a physical file block from a file description: the block's head
// and its key section (normalised kdb copies, the key-number table and the
// compare segments the drivers read).
#include <algorithm>
#include <cstring>
#include <new>

#include "files/file_manager.h"
#include "files/file_status.h"
#include "files/front_blocks.h"
#include "files/front_internal.h"

namespace vorn {

namespace {

// One key segment as a driver compares it: characters, or a segment
// without an order of its own, compare as bytes; binary segments by their
// width, signed from type 128 up.
CompareSegment driver_part(const kdb& key, const key_seg& seg) {
  CompareSegment part;
  part.offset = seg.offset;
  part.length = seg.length;
  // The order tested is the segment's own, so one left blank compares as bytes (type 8) even where
  // its key has an order. Otherwise a segment of type 128 and length 2 gets part type 6, and of
  // type 0 and length 2 part type 2.
  if ((seg.type & 0x3) || seg.order == ' ') part.type = 8;
  else if (seg.type & 0x4) part.type = 4;
  else if (seg.type < 128) part.type = seg.length == 1 ? 8 : seg.length == 2 ? 2 : 3;
  else part.type = seg.length == 1 ? 5 : seg.length == 2 ? 6 : 7;
  // A descending key turns its segments round: '-' inside it becomes '+', while '+' or blank
  // becomes '-'.
  if (key.order == '+' || key.order == ' ') part.order = seg.order;
  else part.order = seg.order == '-' ? '+' : '-';
  return part;
}

// Takes count value-initialised elements from the block and moves the caller's cursor past them.
// It checks no bound; the size computed in fm_bld_struct has to cover every call.
template <typename T>
T* carve(uint8_t*& cursor, size_t count) {
  cursor = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(cursor) + alignof(T) - 1) & ~(alignof(T) - 1));
  T* first = reinterpret_cast<T*>(cursor);
  for (size_t i = 0; i < count; ++i) new (first + i) T{};
  cursor += count * sizeof(T);
  return first;
}

}  // namespace

// Returns one allocation holding the pfb and its whole key section, or null with fd.status set.
// The segments are copied, so the block doesn't point into fd's key arrays.
pfb* fm_bld_struct(fdb& fd) {
  const bool keyed = (fd.org & 0x3) != 0 && fd.keys;
  const uint16_t key_count = keyed ? fd.key_count : 0;
  size_t segment_count = 0;
  uint8_t highest = 0;
  for (uint16_t k = 0; k < key_count; ++k) {
    segment_count += fd.keys[k].seg_count;
    highest = std::max(highest, fd.keys[k].key_no);
  }
  const size_t table_size = key_count ? highest + 1u : 0;
  // The 64 spare bytes take up the alignment gaps carve may leave between the arrays.
  const size_t size = sizeof(pfb) + key_count * (sizeof(kdb) + sizeof(KeyShape) + sizeof(KeyPartList)) +
                      segment_count * (sizeof(key_seg) + sizeof(CompareSegment)) + table_size + 64;
  auto* raw = static_cast<uint8_t*>(front_alloc(size));
  if (!raw) {
    fd.status = kFmNoDriver;
    return nullptr;
  }
  auto* physical = new (raw) pfb{};
  physical->key_count = key_count;
  physical->record_length = fd.rec_len;
  physical->variable_length = fd.var_len;
  physical->record_variant = fd.variant;
  physical->kind = fd.kind;
  physical->organisation = fd.org;
  std::memcpy(physical->structure_stamp, fd.stamp, 8);
  physical->owner_level = (fd.options & fm_option::kOwnerLevel) ? fd.first_word : 0;
  physical->min_record_length = 1;

  uint8_t* cursor = raw + sizeof(pfb);
  kdb* keys = carve<kdb>(cursor, key_count);
  key_seg* segs = carve<key_seg>(cursor, segment_count);
  KeyShape* shapes = carve<KeyShape>(cursor, key_count);
  KeyPartList* lists = carve<KeyPartList>(cursor, key_count);
  CompareSegment* parts = carve<CompareSegment>(cursor, segment_count);
  uint8_t* table = carve<uint8_t>(cursor, table_size);
  for (uint16_t k = 0; k < key_count; ++k) {
    const kdb& given = fd.keys[k];
    kdb& key = keys[k];
    key = given;
    key.segs = segs;
    uint32_t length = 0;
    for (uint8_t s = 0; s < given.seg_count; ++s) {
      key_seg seg = given.segs[s];
      // Only the copy inherits the key's order; driver_part below is given the original segment
      // and still sees the blank.
      if (seg.order == ' ') seg.order = given.order;
      segs[s] = seg;
      length += seg.length;
      // A record must reach the end of its furthest segment: offset 10 with length 4 needs 14
      // bytes.
      physical->min_record_length = std::max<uint16_t>(physical->min_record_length, seg.offset + seg.length);
      parts[s] = driver_part(given, given.segs[s]);
    }
    // A given key_len of 0 accepts any sum up to 255, the most key_len can hold. Segments of 4 and
    // 6 pass with 0 or 10, but not with 8.
    if (length > 255 || (given.key_len && given.key_len != length)) {
      front_free(raw);
      fd.status = kFmKeyLength;
      return nullptr;
    }
    key.key_len = static_cast<uint8_t>(length);
    shapes[k] = {key.key_no, key.key_len, key.flags};
    lists[k] = {parts, key.seg_count};
    segs += given.seg_count;
    parts += given.seg_count;
  }
  // 255 marks a number without a key: keys numbered 0 and 2 give the table 0, 255, 1.
  std::fill(table, table + table_size, uint8_t{255});
  for (uint16_t k = 0; k < key_count; ++k) table[keys[k].key_no] = static_cast<uint8_t>(k);
  physical->key_descriptions = key_count ? keys : nullptr;
  physical->keys = key_count ? shapes : nullptr;
  physical->key_parts = key_count ? lists : nullptr;
  physical->key_table_size = static_cast<uint32_t>(table_size);
  physical->key_table = table_size ? table : nullptr;
  return physical;
}

void free_key_section(pfb*) {}

}  // namespace vorn
