// The native data file "%s.dat": its layout, byte for byte.
//
// Several running copies of the engine share these files, and the flat-file
// utilities, the analyser and the bootstrap import read them directly, so
// the layout is binding. All integers are little-endian; a seek is a byte
// offset from the start of the file.
//
// Three layouts share the format:
//   fixed-length records with an index file ("%s.key") or variable-length
//     records (with or without index): a header block, then records, each
//     with a record header and a trailer;
//   fixed-length records without index (a "bare" file): an array of records,
//     record n at n x record length, with no header block, no record header
//     and no trailer. Such a file can never free a record.
//
// Header block: 512 bytes at offset 0.
//
//   offset width  field
//        0 u16    flags: bit 0 (1) fixed-length records; bit 1 (2) set in
//                 every header written now (a header without it is version 0);
//                 no other bit is written. Earlier builds of this engine
//                 also set bit 2 (4) in the header of a variable-length file
//                 while its index was open; other copies that share the
//                 files know no such bit, so it is no longer written, and a
//                 header that carries it is read as before: its file had a
//                 ".key" (the next header written drops the bit)
//        2 u16    version: 2 now; 1 and 0 are the older formats below
//        4 u32    record length of a fixed-length file; 0 variable-length
//        8 u32    free list: seek of the first free-record block, 0 none
//       12 u32    end-of-file seek: where the next record is appended (512
//                 in a new file)
//       16 496    zero
//
// A new header has flags 2 (3 with a record length), version 2, free list
// 0, end of file 512. An empty
// data file has no header; in memory it is a new header with version 65535
// until the first header is written.
//
// Record at seek S (S >= 512):
//
//        0 u8     flags: bit 0 (1) deleted; bit 1 (2) not a live record: set
//                 while the record is being added, and on free-record blocks
//        1 u8     age: how often this space has been handed out again
//                 (wraps after 255)
//        2 u16    data length L (never 0 in a sound file)
//        4 u32    seek: S itself; in a deleted record, the seek of the next
//                 deleted record of the same length (0 ends that chain)
//        8 u32    record number
//       12 L      the data
//   12 + L u32    trailer: L again
//
// The next record begins at S + L + 16. Records are numbered in file order
// from 0: an appended record takes the last record's number plus one, a
// reused space keeps the number it had. In a fixed-length file every live
// record has L equal to the record length, so record n lies at
// 512 + n x (record length + 16).
//
// Free-record block: a record with flags 2 whose data begins:
//
//        0 u32    seek of the next free-record block, 0 ends the chain
//        4 82xu32 per slot: seek of the first deleted record of the slot's
//                 length, 0 when its chain is empty
//      332 82xu16 per slot: the data length the slot collects (0 unused)
//
// A block's data is 496 bytes in a variable-length file. In a fixed-length
// file the block fills a whole number of record places: its data is the
// record length when that is 496 or more, else
// (511 div (record length + 16)) x (record length + 16) + record length
// bytes (564 for record length 100), the rest of the 496 zero. A new block's
// data is zero throughout.
//
// Deleting a record sets its flag bit 0 and pushes it on the chain of the
// slot that collects its length (the first slot of that length in chain
// order; failing one, the next unused slot of the last block; failing that,
// slot 0 of a new block appended behind the last). Adding a record of length
// L first pops the head of the first non-empty chain of a slot collecting L:
// that space is handed out again with flags 2 until the add completes, its
// age one higher and its record number kept. Otherwise the record is
// appended at the end-of-file seek.
//
// Older formats, which are converted (brf_convert) to version 2:
//   version 0: the header has flag bit 1 clear (its version field is not
//     read); each record header holds the data length as u16 at offset 4
//     (offset 2 unused), the rest as above;
//   version 1: the layout of version 2, but the free-record blocks are not
//     trusted: the conversion throws them away and frees every deleted
//     record (and every old block) again.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/record_layout.h"

namespace vorn::datafile {

inline constexpr FieldLayout kHeaderFields[] = {
    {"flags", 0, 2, FieldKind::uint_le},        {"version", 2, 2, FieldKind::uint_le},
    {"record_length", 4, 4, FieldKind::uint_le}, {"free_list", 8, 4, FieldKind::uint_le},
    {"end_of_file", 12, 4, FieldKind::uint_le},  {"zero", 16, 496, FieldKind::bytes},
};
inline constexpr RecordLayout kHeader{"DAT HEADER", 512, kHeaderFields};
static_assert(kHeader.valid());

inline constexpr FieldLayout kRecordFields[] = {
    {"flags", 0, 1, FieldKind::uint_le},  {"age", 1, 1, FieldKind::uint_le},
    {"length", 2, 2, FieldKind::uint_le}, {"seek", 4, 4, FieldKind::uint_le},
    {"record_number", 8, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kRecordHeader{"DAT RECORD", 12, kRecordFields};
static_assert(kRecordHeader.valid());

constexpr uint32_t kFreeSlots = 82;
inline constexpr FieldLayout kFreeBlockFields[] = {
    {"next", 0, 4, FieldKind::uint_le},
    {"heads", 4, 4, FieldKind::uint_le, kFreeSlots},
    {"lengths", 332, 2, FieldKind::uint_le, kFreeSlots},
};
inline constexpr RecordLayout kFreeBlock{"DAT FREE BLOCK", 496, kFreeBlockFields};
static_assert(kFreeBlock.valid());

// Sizes.
constexpr uint32_t kHeaderBlock = kHeader.size;          // 512
constexpr uint32_t kHeaderUsed = 16;                     // the fields kept in memory
constexpr uint32_t kRecordHeaderLen = kRecordHeader.size;  // 12
constexpr uint32_t kTrailerLen = 4;
constexpr uint32_t kRecordOverhead = kRecordHeaderLen + kTrailerLen;  // 16
constexpr uint32_t kMaxRecordLen = 0xFFFF;
constexpr uint16_t kVersion = 2;
constexpr uint16_t kVersionOne = 1;
constexpr uint16_t kVersionZero = 0;
constexpr uint16_t kVersionNew = 65535;  // in memory: no header on disk yet

// Header fields (by position: lookups by name are not constant in every build).
constexpr uint32_t kHdrFlags = kHeaderFields[0].offset;
constexpr uint32_t kHdrVersion = kHeaderFields[1].offset;
constexpr uint32_t kHdrRecordLength = kHeaderFields[2].offset;
constexpr uint32_t kHdrFreeList = kHeaderFields[3].offset;
constexpr uint32_t kHdrEndOfFile = kHeaderFields[4].offset;
constexpr uint16_t kHdrFlagFixed = 1;
constexpr uint16_t kHdrFlagCurrent = 2;
constexpr uint16_t kHdrFlagsWritten = kHdrFlagFixed | kHdrFlagCurrent;  // the bits of the format
constexpr uint16_t kHdrFlagKeyedBefore = 4;  // read only: an earlier build's mark of a keyed file

// Whether a header says its file has an index file: a fixed-length file
// with a header always has one; a variable-length file says nothing, unless
// an earlier build marked it.
constexpr bool header_says_keyed(uint16_t flags) { return flags & (kHdrFlagFixed | kHdrFlagKeyedBefore); }

// Record header fields.
constexpr uint32_t kRecFlags = kRecordFields[0].offset;
constexpr uint32_t kRecAge = kRecordFields[1].offset;
constexpr uint32_t kRecLength = kRecordFields[2].offset;
constexpr uint32_t kRecSeek = kRecordFields[3].offset;
constexpr uint32_t kRecNumber = kRecordFields[4].offset;
constexpr uint32_t kRecLengthV0 = 4;  // where version 0 kept the data length
constexpr uint8_t kRecDeleted = 1;
constexpr uint8_t kRecNotLive = 2;

// Free-record block fields.
constexpr uint32_t kBlockNext = kFreeBlockFields[0].offset;
constexpr uint32_t kBlockHeads = kFreeBlockFields[1].offset;
constexpr uint32_t kBlockLengths = kFreeBlockFields[2].offset;
constexpr uint32_t block_head_offset(uint32_t slot) { return kBlockHeads + slot * 4; }
constexpr uint32_t block_length_offset(uint32_t slot) { return kBlockLengths + slot * 2; }

// Data length of a free-record block in a file of this record length (0:
// variable-length).
constexpr uint32_t free_block_length(uint32_t record_length) {
  if (record_length == 0) return kFreeBlock.size;
  if (record_length >= kFreeBlock.size) return record_length;
  return (511 / (record_length + kRecordOverhead)) * (record_length + kRecordOverhead) + record_length;
}
static_assert(free_block_length(0) == 496);
static_assert(free_block_length(100) == 564);
static_assert(free_block_length(600) == 600);

// What is wrong with the record header at seek of a file whose records end
// at end (fixed: the record length of a fixed-length file, else 0). A sound
// header has known flags only, a length that is not 0 and stays inside the
// records, and, unless the record is deleted (its seek field then chains the
// deleted records), its own seek. A live, deleted or half-added record of a
// fixed-length file has the file's record length; only a free-record block
// may differ.
enum class RecordHeadFault { none, unknown_flags, zero_length, past_end, other_seek, not_record_length };

inline RecordHeadFault record_head_fault(const uint8_t* head, int64_t seek, int64_t end, uint32_t fixed) {
  const uint8_t flags = get_u8(head, kRecFlags);
  const uint16_t length = get_u16(head, kRecLength);
  if ((flags & ~(kRecDeleted | kRecNotLive)) != 0) return RecordHeadFault::unknown_flags;
  if (length == 0) return RecordHeadFault::zero_length;
  if (seek + kRecordOverhead + length > end) return RecordHeadFault::past_end;
  if (!(flags & kRecDeleted) && get_u32(head, kRecSeek) != seek) return RecordHeadFault::other_seek;
  const bool free_block = flags == kRecNotLive && length == free_block_length(fixed) && length != fixed;
  if (fixed != 0 && length != fixed && !free_block) return RecordHeadFault::not_record_length;
  return RecordHeadFault::none;
}

inline bool sound_record_head(const uint8_t* head, int64_t seek, int64_t end, uint32_t fixed) {
  return record_head_fault(head, seek, end, fixed) == RecordHeadFault::none;
}

// A record header that says "being added" (flag bit 1 alone) on a record
// that is not a free-record block: an add that never completed, or a
// damaged flags byte.
inline bool record_being_added(const uint8_t* head, uint32_t fixed) {
  const uint16_t length = get_u16(head, kRecLength);
  return get_u8(head, kRecFlags) == kRecNotLive && !(length == free_block_length(fixed) && length != fixed);
}

}  // namespace vorn::datafile
