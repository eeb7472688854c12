// Record scopes: what confines an access block to part of its file.
//
// A caller that attaches an access block with a scope describes it as a
// chain of scb descriptors; create_fscb turns the chain into the chain of
// fscb scopes that the record calls check (files/keys/scope_checks.h). Three
// kinds of scope exist:
//
//   key range (fscb type 1)       a low and a high bound on one key, built
//                                 from raw key values (scb type 1) or from
//                                 record images whose key is gathered (scb
//                                 type 2)
//   query result (fscb type 2)    the query driver's fields, copied
//   constant fields (fscb type 3) fields of the record that must hold given
//                                 values (scb type 4)
//
// Each fscb is one block of the pool given, its values copied behind it; the
// chain is freed with its access block. Both chains live in memory only.
#pragma once

#include <cstdint>

#include "files/keys/key_shape.h"
#include "files/keys/key_structures.h"

namespace vorn {

struct Pool;

// scb types.
constexpr uint32_t kScbKeyRange = 1;
constexpr uint32_t kScbImageRange = 2;
constexpr uint32_t kScbQuery = 3;
constexpr uint32_t kScbConstFields = 4;

// fscb types.
constexpr uint8_t kFscbKeyRange = 1;
constexpr uint8_t kFscbQuery = 2;
constexpr uint8_t kFscbConstFields = 3;

// Positioning bits of a key range (also the mode bits with which the record
// calls position at the low key).
constexpr uint8_t kRangePrefix = 0x08;        // every key that begins with the low key
constexpr uint8_t kRangeLowExclusive = 0x10;  // the low bound itself is outside
// Upper flags of a key range.
constexpr uint8_t kRangeHighExclusive = 0x10;

// One field of a constant-field scope: its number in the record (only the
// low byte is matched against key segments), where it lies and how long it is.
struct ScopeField {
  uint16_t field_number = 0;
  uint16_t offset = 0;
  uint16_t length = 0;
};

// Record-scope descriptor, built by the caller.
struct scb {
  uint32_t type = 0;
  scb* next = nullptr;
  // Types 1 and 2: a key range. For type 2 the values are record images and
  // an end offset other than 0 names the record byte that ends that value's
  // key (a partial bound); 0 takes the whole key.
  uint8_t key_number = 0;
  uint8_t flags = 0;       // kRangePrefix, kRangeLowExclusive
  uint8_t high_flags = 0;  // kRangeHighExclusive
  uint16_t low_length = 0;
  const uint8_t* low = nullptr;
  uint16_t high_length = 0;
  const uint8_t* high = nullptr;
  uint32_t low_end_offset = 0;
  uint32_t high_end_offset = 0;
  // Type 3: the query driver's fields.
  uint32_t query_length = 0;
  const void* query = nullptr;
  // Type 4: the fields' values one after the other in field order.
  uint16_t const_length = 0;
  const uint8_t* consts = nullptr;
  uint16_t field_count = 0;
  const ScopeField* fields = nullptr;  // ascending field number
};

// A key range on one key. A bound of no bytes is no bound.
struct ScopeKeyRange {
  uint8_t key_number = 0;
  uint8_t flags = 0;
  uint8_t high_flags = 0;
  uint16_t low_length = 0;
  uint8_t* low = nullptr;
  uint16_t high_length = 0;
  uint8_t* high = nullptr;
};

// The copied fields of a query scope, for the query driver.
struct ScopeQuery {
  uint32_t length = 0;
  uint8_t* fields = nullptr;
};

// A constant-field scope and the range key it last built.
struct ScopeConstFields {
  bool range_key_built = false;      // the range key below is for range_key_number
  uint8_t range_key_number = 0;
  uint16_t range_key_length = 0;
  uint8_t* range_key = nullptr;      // work area, const_length bytes
  const ScopeField* fields = nullptr;
  const CompareSegment* segments = nullptr;  // one per field: offset, length, bytes, '+'
  uint16_t field_count = 0;
  uint16_t const_length = 0;
  const uint8_t* values = nullptr;
};

// Record scope, built by create_fscb.
struct fscb {
  uint8_t type = 0;
  fscb* next = nullptr;
  ScopeKeyRange range;     // type 1
  ScopeQuery query;        // type 2
  ScopeConstFields fixed;  // type 3
};

// Turns the scb chain into an fscb chain in chain order, allocated from
// pool. Key ranges must name a key of the file. Null for an empty chain; for
// a chain with an unknown type, an unknown key or constant values shorter
// than their fields, an internal error is reported, nothing is left
// allocated and the result is null as well: the attach must then fail, not
// go on without its scope.
fscb* create_fscb(const scb* chain, const PfbKeys& keys, Pool* pool);

// Frees every scope of the chain.
void free_fscb_chain(fscb* chain);

}  // namespace vorn
