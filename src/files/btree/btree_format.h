// The B-tree index file "%s.key": its layout, byte for byte.
//
// Several running copies of the engine share these files, so the layout is
// binding. All integers are little-endian; a seek is a byte offset in the
// file.
//
// Header block: 1536 bytes at offset 0; the first 1168 are used, the rest are
// zero.
//
//   offset width  field
//        0 u16    version: 1
//        2 u16    age: one higher on every write of the header
//        4 u32    free page list: seek of the first free page, 0 none
//        8 u32    end-of-file seek: where the next new page goes (1536 new)
//       12 u16    page size: 2048
//       14 u8     number of indexes (0-16)
//       15 u8     zero
//       16 16x72  index definitions, in index-number order
//
// Index definition (72 bytes):
//
//        0 u32    seek of the root page
//        4 u8     index number (its place in the header)
//        5 u8     number of segments (1-16)
//        6 u16    key length: the sum of the segment lengths (at most 255)
//        8 16x4   segments: u8 comparison type, u8 length, u16 offset of the
//                 segment in the record
//
// Comparison type: low four bits 1 bytes (unsigned, first difference decides),
// 2 binary integer of 1, 2 or 4 bytes (signed; unsigned with bit 6, 64),
// 3 packed decimal, anything else not compared (equal); bit 7 (128) reverses
// the segment's order. A key is its segments one after another.
//
// Page: 2048 bytes at 1536 + k x 2048. With K the key length:
//
//        0 u32    seek of the parent page, 0 for the root
//        4 u16    number of keys c
//        6 u16    age: one higher on every write of the page
//        8 u32    down pointer 0: the child left of key 0, 0 in a leaf
//   12 + i(K+8)      u32  record seek of key i
//   16 + i(K+8)      K    key i
//    8 + (i+1)(K+8)  u32  down pointer i + 1: the child right of key i
//
// So entry i (record seek, key, down pointer right of it) takes K + 8 bytes
// from 12 + i(K+8), and a page holds at most m = (2048 - 12) div (K + 8)
// keys. Keys in a page ascend; every key below down pointer i sorts after key
// i - 1 and before key i; keys are unique within an index (keys that allow
// duplicates carry the primary key's segments at their end). Between
// operations a page holds at most m - 1 keys, and a page other than the root
// at least one.
//
// Free page: only its first 8 bytes count: u32 seek of the next free page
// (0 ends the list), u16 0, u16 age. A page appended to the file is first
// written with parent 0, count 0, age 1 and every other byte 0x82; a page
// taken from the free list keeps counting its age, so that a copy buffered by
// an earlier reader can never look current again.
#pragma once

#include <cstdint>

#include "core/record_layout.h"

namespace vorn::keyfile {

inline constexpr FieldLayout kHeaderFields[] = {
    {"version", 0, 2, FieldKind::uint_le},     {"age", 2, 2, FieldKind::uint_le},
    {"free_list", 4, 4, FieldKind::uint_le},   {"end_of_file", 8, 4, FieldKind::uint_le},
    {"page_size", 12, 2, FieldKind::uint_le},  {"index_count", 14, 1, FieldKind::uint_le},
    {"zero", 15, 1, FieldKind::uint_le},       {"index_defs", 16, 16 * 72, FieldKind::bytes},
};
inline constexpr RecordLayout kHeader{"KEY HEADER", 1168, kHeaderFields};
static_assert(kHeader.valid());

inline constexpr FieldLayout kIndexDefFields[] = {
    {"root", 0, 4, FieldKind::uint_le},       {"number", 4, 1, FieldKind::uint_le},
    {"segment_count", 5, 1, FieldKind::uint_le}, {"key_length", 6, 2, FieldKind::uint_le},
    {"segments", 8, 16 * 4, FieldKind::bytes},
};
inline constexpr RecordLayout kIndexDef{"KEY INDEX", 72, kIndexDefFields};
static_assert(kIndexDef.valid());

inline constexpr FieldLayout kSegmentFields[] = {
    {"type", 0, 1, FieldKind::uint_le}, {"length", 1, 1, FieldKind::uint_le},
    {"offset", 2, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kSegment{"KEY SEGMENT", 4, kSegmentFields};
static_assert(kSegment.valid());

inline constexpr FieldLayout kPageHeaderFields[] = {
    {"parent", 0, 4, FieldKind::uint_le}, {"count", 4, 2, FieldKind::uint_le},
    {"age", 6, 2, FieldKind::uint_le},    {"down0", 8, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kPageHeader{"KEY PAGE", 12, kPageHeaderFields};
static_assert(kPageHeader.valid());

// Sizes.
constexpr uint32_t kHeaderBlock = 1536;           // the header block on disk
constexpr uint32_t kHeaderUsed = kHeader.size;    // the bytes read and kept
constexpr uint32_t kPageSize = 2048;
constexpr uint32_t kPageHeaderLen = 8;            // parent, count, age
constexpr uint16_t kVersion = 1;
constexpr uint16_t kVersionNew = 65535;           // in memory: no valid header on disk
constexpr int kMaxIndexes = 16;
constexpr int kMaxSegments = 16;
constexpr int kMaxKeyLen = 255;
constexpr uint8_t kNewPageFill = 0x82;

// Field offsets, from the tables (by position: a lookup by name is not a
// constant expression in the sanitizer build).
constexpr uint32_t kHdrVersion = kHeaderFields[0].offset;
constexpr uint32_t kHdrAge = kHeaderFields[1].offset;
constexpr uint32_t kHdrFreeList = kHeaderFields[2].offset;
constexpr uint32_t kHdrEndOfFile = kHeaderFields[3].offset;
constexpr uint32_t kHdrPageSize = kHeaderFields[4].offset;
constexpr uint32_t kHdrIndexCount = kHeaderFields[5].offset;
constexpr uint32_t kHdrIndexDefs = kHeaderFields[7].offset;

constexpr uint32_t kDefRoot = kIndexDefFields[0].offset;
constexpr uint32_t kDefNumber = kIndexDefFields[1].offset;
constexpr uint32_t kDefSegmentCount = kIndexDefFields[2].offset;
constexpr uint32_t kDefKeyLength = kIndexDefFields[3].offset;
constexpr uint32_t kDefSegments = kIndexDefFields[4].offset;

constexpr uint32_t kSegType = kSegmentFields[0].offset;
constexpr uint32_t kSegLength = kSegmentFields[1].offset;
constexpr uint32_t kSegOffset = kSegmentFields[2].offset;

constexpr uint32_t kPageParent = kPageHeaderFields[0].offset;
constexpr uint32_t kPageCount = kPageHeaderFields[1].offset;
constexpr uint32_t kPageAge = kPageHeaderFields[2].offset;
constexpr uint32_t kPageDown0 = kPageHeaderFields[3].offset;
constexpr uint32_t kPageEntries = kPageHeader.size;
constexpr uint32_t kFreeNext = kPageParent;  // a free page's link to the next one

// Comparison types.
constexpr uint8_t kCmpKindMask = 0x0F;
constexpr uint8_t kCmpBytes = 1;
constexpr uint8_t kCmpBinary = 2;
constexpr uint8_t kCmpPacked = 3;
constexpr uint8_t kCmpUnsigned = 64;
constexpr uint8_t kCmpDescending = 128;

constexpr uint32_t index_def_offset(int index) { return kHdrIndexDefs + static_cast<uint32_t>(index) * kIndexDef.size; }
constexpr uint32_t segment_offset(int segment) { return kDefSegments + static_cast<uint32_t>(segment) * kSegment.size; }

// Most keys a page of key length K holds (72 for K = 20).
constexpr int max_keys(int key_length) { return static_cast<int>((kPageSize - kPageEntries) / (key_length + 8)); }
static_assert(max_keys(20) == 72);

// Entry i: record seek, key, down pointer right of it.
constexpr uint32_t entry_offset(int key_length, int i) { return kPageEntries + static_cast<uint32_t>(i * (key_length + 8)); }
constexpr uint32_t down_offset(int key_length, int i) { return kPageDown0 + static_cast<uint32_t>(i * (key_length + 8)); }

// A seek that can name a page of a file whose end-of-file seek is eof.
constexpr bool is_page_seek(uint32_t seek, uint32_t eof) {
  return seek >= kHeaderBlock && (seek - kHeaderBlock) % kPageSize == 0 && seek < eof &&
         eof - seek >= kPageSize;
}

}  // namespace vorn::keyfile
