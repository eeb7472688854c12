#include "files/keys/key_structures.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/error_report.h"
#include "core/pool_memory.h"

namespace vorn {

namespace {

constexpr uint8_t kBlankOrder = ' ';
constexpr uint32_t kMaxKeyLength = 255;  // key lengths are one byte everywhere

// Constructs n default objects at p (array placement new may ask for more
// room than n objects take).
template <typename T>
T* construct_array(void* p, size_t n) {
  T* first = static_cast<T*>(p);
  for (size_t i = 0; i < n; ++i) new (first + i) T{};
  return first;
}

bool has_key_section(const fdb& fd) { return (fd.org & 0x3) != 0; }

struct SectionShape {
  size_t segments = 0;
  uint32_t table_size = 0;  // highest key number + 1, 0 without keys
};

SectionShape section_shape(const fdb& fd) {
  SectionShape s;
  for (uint8_t k = 0; k < fd.key_count; ++k) {
    s.segments += fd.keys[k].seg_count;
    s.table_size = std::max<uint32_t>(s.table_size, fd.keys[k].key_no + 1u);
  }
  return s;
}

// A key description the copy can rely on: every announced array is there.
bool descriptions_present(const fdb& fd) {
  if (fd.key_count == 0) return true;
  if (!fd.keys) return false;
  for (uint8_t k = 0; k < fd.key_count; ++k)
    if (fd.keys[k].seg_count != 0 && !fd.keys[k].segs) return false;
  return true;
}

// Copies one key and its segments; false when its length is wrong.
bool copy_key(const kdb& from, kdb& to, key_seg* segs, uint16_t& min_record_length) {
  to = from;
  to.segs = segs;
  uint32_t length = 0;
  for (uint8_t s = 0; s < from.seg_count; ++s) {
    segs[s] = from.segs[s];
    if (segs[s].order == kBlankOrder) segs[s].order = from.order;
    const uint32_t end = uint32_t{segs[s].offset} + segs[s].length;
    min_record_length = static_cast<uint16_t>(std::max<uint32_t>(min_record_length, std::min<uint32_t>(end, 0xFFFF)));
    length += segs[s].length;
  }
  if (length > kMaxKeyLength || (from.key_len != 0 && from.key_len != length)) return false;
  to.key_len = static_cast<uint8_t>(length);
  return true;
}

// Orders of two neighbouring character parts agree when equal or when one
// of them is blank (the blank one takes the other's).
bool orders_agree(uint8_t a, uint8_t b) { return a == b || a == kBlankOrder || b == kBlankOrder; }

}  // namespace

size_t key_section_size(const fdb& fd) {
  if (!has_key_section(fd) || !descriptions_present(fd)) return 0;
  const SectionShape s = section_shape(fd);
  return fd.key_count * sizeof(kdb) + s.segments * sizeof(key_seg) + s.table_size;
}

uint32_t fm_bld_key_section(const fdb& fd, void* area, size_t area_size, Pool* pool, PfbKeys& out) {
  out = PfbKeys{};
  // An organisation without keys has no key section at all: its key count
  // stays 0 so that no one walks keys that were never copied.
  if (!has_key_section(fd)) return 0;
  if (!descriptions_present(fd)) {
    sys_err("FMFI", __LINE__, "fm_bld_struct() - key descriptions missing");
    return kFmKeyLength;
  }
  const size_t size = key_section_size(fd);
  if (size > area_size || (size != 0 && reinterpret_cast<uintptr_t>(area) % alignof(kdb) != 0)) {
    sys_err("FMFI", __LINE__, "fm_bld_struct() - key section does not fit its block");
    return kFmKeyLength;
  }
  if (size == 0) return 0;

  const SectionShape shape = section_shape(fd);
  auto* bytes = static_cast<uint8_t*>(area);
  auto* keys = construct_array<kdb>(bytes, fd.key_count);
  auto* segs = construct_array<key_seg>(bytes + fd.key_count * sizeof(kdb), shape.segments);
  uint8_t* table = bytes + fd.key_count * sizeof(kdb) + shape.segments * sizeof(key_seg);

  PfbKeys built;
  built.keys = keys;
  built.key_count = fd.key_count;
  for (uint8_t k = 0; k < fd.key_count; ++k) {
    if (!copy_key(fd.keys[k], keys[k], segs, built.min_record_length)) return kFmKeyLength;
    segs += fd.keys[k].seg_count;
  }
  std::memset(table, kNoKey, shape.table_size);
  for (uint8_t k = 0; k < fd.key_count; ++k) table[keys[k].key_no] = k;
  built.key_table = table;
  built.key_table_size = shape.table_size;

  fm_bld_keys(built, pool);
  out = built;
  return 0;
}

void fm_bld_keys(PfbKeys& keys, Pool* pool) {
  keys.key_parts = nullptr;
  if (keys.key_count == 0) return;
  size_t segments = 0;
  for (uint16_t k = 0; k < keys.key_count; ++k) segments += keys.keys[k].seg_count;

  const size_t size = keys.key_count * sizeof(KeyPartList) + segments * sizeof(CompareSegment);
  auto* block = static_cast<uint8_t*>(mm_alloc(pool, static_cast<uint32_t>(size)));
  if (!block) return;
  auto* lists = construct_array<KeyPartList>(block, keys.key_count);
  CompareSegment* next = construct_array<CompareSegment>(block + keys.key_count * sizeof(KeyPartList), segments);

  for (uint16_t k = 0; k < keys.key_count; ++k) {
    const kdb& key = keys.keys[k];
    CompareSegment* first = next;
    for (uint8_t s = 0; s < key.seg_count; ++s) {
      CompareSegment part;
      fm_key_seg_type(key, key.segs[s], part);
      CompareSegment* last = next == first ? nullptr : next - 1;
      if (last && part.type == kPartBytes && last->type == kPartBytes &&
          uint32_t{last->offset} + last->length == part.offset && orders_agree(last->order, part.order)) {
        last->length = static_cast<uint16_t>(last->length + part.length);
        if (last->order == kBlankOrder) last->order = part.order;
        continue;
      }
      *next++ = part;
    }
    lists[k].parts = first;
    lists[k].count = static_cast<uint32_t>(next - first);
  }
  keys.key_parts = lists;
}

void fm_free_key_parts(PfbKeys& keys) {
  if (keys.key_parts) mm_free(keys.key_parts);
  keys.key_parts = nullptr;
}

void fm_key_seg_type(const kdb& key, const key_seg& segment, CompareSegment& part) {
  part.offset = segment.offset;
  part.length = segment.length;
  if ((segment.type & 0x3) != 0 || segment.order == kBlankOrder) {
    part.type = kPartBytes;
  } else if ((segment.type & 0x4) != 0) {
    part.type = kPartPacked;
  } else if (segment.type < 128) {  // unsigned binary; one byte compares as a byte
    part.type = segment.length == 1 ? kPartBytes : segment.length == 2 ? kPartU16 : kPartU32;
  } else {
    part.type = segment.length == 1 ? kPartI8 : segment.length == 2 ? kPartI16 : kPartI32;
  }
  // A descending key turns each of its segments round.
  if (key.order == '+' || key.order == kBlankOrder)
    part.order = segment.order;
  else
    part.order = segment.order == '-' ? '+' : '-';
}

bool find_file_key(const PfbKeys& keys, uint8_t key_number, FileKey& out) {
  if (key_number >= keys.key_table_size || !keys.key_parts) return false;
  const uint8_t index = keys.key_table[key_number];
  if (index == kNoKey || index >= keys.key_count) return false;
  out.description = &keys.keys[index];
  out.parts = &keys.key_parts[index];
  return true;
}

}  // namespace vorn
