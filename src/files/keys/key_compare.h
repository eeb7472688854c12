// Key comparison and the moving of keys between record form and key form.
//
// A key is a list of compare segments. In record form each segment lies at
// its own offset in a record; in key form the segments lie one after the
// other in segment order (key buffers, scope bounds, index entries). A
// partial length counts leading key bytes: segments wholly beyond it take no
// part; a packed or byte segment cut by it is compared over the bytes that
// remain; an integer segment cut by it is compared whole, so a buffer in key
// form must hold every integer segment that the partial length reaches into.
//
// Compare types (CompareSegment::type):
//   1 u8   2 u16   3 u32   (little-endian, any alignment)
//   4 packed decimal of the segment's length (pd_cmp)
//   5 i8   6 i16   7 i32
//   8 bytes, compared as unsigned bytes from the first
// An integer segment shorter than its type's width is read over its own
// length only. Order '+' is ascending, any other value descending.
//
// Every routine here runs on every read of every file: none allocates.
#pragma once

#include <cstdint>

#include "files/keys/key_shape.h"
#include "files/keys/key_structures.h"

namespace vorn {

struct fscb;

// Compare and transfer block. For a transfer, first is the destination.
struct CompareBlock {
  uint8_t* first = nullptr;
  const uint8_t* second = nullptr;
  uint8_t first_is_key = 0;
  uint8_t second_is_key = 0;
  uint8_t partial_length = 0;  // 0: the whole key
  uint8_t segment_count = 0;
  const CompareSegment* segments = nullptr;
};

// A block over count segments.
inline CompareBlock compare_block(uint8_t* first, bool first_is_key, const uint8_t* second, bool second_is_key,
                                  uint8_t partial_length, const CompareSegment* segments, uint32_t count) {
  CompareBlock b;
  b.first = first;
  b.second = second;
  b.first_is_key = first_is_key;
  b.second_is_key = second_is_key;
  b.partial_length = partial_length;
  b.segment_count = static_cast<uint8_t>(count);
  b.segments = segments;
  return b;
}

// -1, 0 or 1: the first buffer's key against the second's.
int32_t fm_cmp(const CompareBlock* block);

// Copies the key's segments from second to first; returns what is left of
// the partial length (0 for a whole key).
uint32_t fm_xfer_segs(const CompareBlock* block);

// Number of key bytes up to and including the key byte that holds
// record_byte; the full key length when the byte lies in no segment; 0 for
// no segments.
uint32_t fm_key_pos(const uint8_t* record, const uint8_t* record_byte, uint8_t segment_count,
                    const CompareSegment* segments);

// The fields of an access block, of its current stream and of the stream's
// file that the key routines and the scope checks (files/keys/scope_checks.h)
// read and change. The front fills one from the arb and copies back the
// fields marked "out".
//
// A key length of 0 with the key in the key buffer stands for the whole key,
// as does any length from the key's full length up.
struct KeyAccess {
  const PfbKeys* file_keys = nullptr;  // keys of the current stream's file; null: no current stream
  fscb* scopes = nullptr;              // the record scope chain of the access block
  uint8_t stream_state = 0;            // in, out: the current stream's state
  uint8_t start_key_number = 0;        // the key number of the stream's last start
  uint8_t* record = nullptr;           // record buffer (record form)
  uint16_t key_length = 0;             // in, out
  uint8_t* key = nullptr;              // in, out: key buffer (key form)
  uint8_t key_number = 0;
  const uint8_t* partial_key_end = nullptr;  // record byte that ends a partial key, or null
  uint16_t mode = 0;
  uint32_t status = 0;                 // out
};

// The partial length of a key length for a key of full length full: 0 when
// the length means the whole key.
inline uint8_t partial_length_of(uint32_t key_length, uint8_t full) {
  return key_length != 0 && key_length < full ? static_cast<uint8_t>(key_length) : 0;
}

// Compares the record's key (record form) with the key buffer (key form) for
// the access block's key number over its key length; -1, 0 or 1.
int32_t fm_key_cmp(const KeyAccess& access);

// With a key buffer: gathers the key from the record into it over the key
// length and returns the number of key bytes gathered. Without one: returns
// the length such a key would have (up to the partial-key end when one is
// set, else the key's full length).
uint32_t fm_cmprs(const KeyAccess& access);

// Scatters the key buffer into the key's fields of the record over the key
// length.
void fm_uncmprs(const KeyAccess& access);

}  // namespace vorn
