// The key section of a physical file block: the file's keys in the forms the
// file layer works with.
//
// When a physical file block is made, the key descriptions of its fdb are
// copied into the block, right after its head, in one allocation:
//
//   kdb copies        one per key, in fdb order; the key length filled in
//                     with the sum of the segment lengths, and each segment
//                     with a blank order given the key's order
//   segment copies    the key segments of every key, key after key
//   key-number table  highest key number + 1 bytes: the index of the key
//                     with that number, 255 for an unused number
//
// A second block of the same pool holds the key part lists: one entry per key
// {parts, part count} followed by all the parts. A part is a compare segment
// (files/keys/key_shape.h) whose type says how the driver and the comparison
// read it; neighbouring character parts of one order are merged into one.
//
// The front embeds a PfbKeys in its physical file block, sizes the block's
// allocation with key_section_size and frees the part lists with the block.
// Nothing here is stored on disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file_description.h"
#include "files/status/file_status.h"
#include "files/keys/key_shape.h"

namespace vorn {

struct Pool;



// Driver key types (the type of a compare segment).
constexpr uint8_t kPartU8 = 1;
constexpr uint8_t kPartU16 = 2;
constexpr uint8_t kPartU32 = 3;
constexpr uint8_t kPartPacked = 4;
constexpr uint8_t kPartI8 = 5;
constexpr uint8_t kPartI16 = 6;
constexpr uint8_t kPartI32 = 7;
constexpr uint8_t kPartBytes = 8;

// The key section of a physical file block.
struct PfbKeys {
  kdb* keys = nullptr;               // the normalised kdb copies
  KeyPartList* key_parts = nullptr;  // one entry per key, then the parts (own block)
  uint32_t key_table_size = 0;       // highest key number + 1
  uint8_t* key_table = nullptr;      // key number -> index into keys, kNoKey unused
  uint16_t key_count = 0;
  uint16_t min_record_length = 1;    // largest end of any key segment, at least 1
};

// One key of a file, as the key routines and scope checks read it.
struct FileKey {
  const kdb* description = nullptr;  // normalised copy: key length filled in
  const KeyPartList* parts = nullptr;
};

// Bytes the kdb copies, segment copies and key-number table of fd take; 0
// for an organisation without keys (no bit of 0x3).
size_t key_section_size(const fdb& fd);

// Builds the key section of fd into area (key_section_size(fd) bytes,
// aligned for a kdb, normally the rest of the physical file block) and the
// key part lists into a block of pool. Returns 0, or kFmKeyLength when a
// key's declared length differs from the sum of its segments or that sum
// does not fit a key length (255); nothing is then left allocated. The
// part of fm_bld_struct that deals with keys.
uint32_t fm_bld_key_section(const fdb& fd, void* area, size_t area_size, Pool* pool, PfbKeys& out);

// Builds the key part lists of a key section whose kdb copies are in place.
void fm_bld_keys(PfbKeys& keys, Pool* pool);

// Frees the key part lists (the rest lives in the physical file block).
void fm_free_key_parts(PfbKeys& keys);

// Maps one key segment of a key to a driver key part.
void fm_key_seg_type(const kdb& key, const key_seg& segment, CompareSegment& part);

// The key with that number, or false when the file has none.
bool find_file_key(const PfbKeys& keys, uint8_t key_number, FileKey& out);

}  // namespace vorn
