// The sort key of a query: one key part per sort element, built so that
// plain byte comparison (memcmp) of two keys gives the query's order.
//
// Key parts by key type (every part compares correctly byte by byte):
//
//   type   fields               key part
//   0      sequence element     the included count when the record was
//                               selected, 4 bytes most significant first
//   1, 13  alpha                a blank field: all zero bytes; else each byte
//                               through the collating table (no table: the
//                               bytes as they are)
//   11     logic                the byte itself
//   7      dates                the 8-byte internal date, top bit of its first
//                               byte inverted
//   5      binary (1, 2, 4)     null byte (0: the field holds its null value,
//                               else 1), then the value most significant byte
//                               first, top bit inverted when signed
//   8      packed               null byte, then the sign nibble (0 negative,
//                               1 otherwise) and the digits; a negative
//                               value's digits are complemented (9 - d), so
//                               that -12 sorts below -3
//   12     packed with scale    null byte, then the value widened to twice the
//                               field's length, encoded as type 8
//
// An element ordered "-" has every byte of its part complemented. Stored
// binary fields are little-endian (as every record integer); the key puts
// the most significant byte first so that byte order is value order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "conversions/date_internal.h"

namespace vorn {

namespace sort_key_type {
constexpr uint8_t kSequence = 0;
constexpr uint8_t kAlpha = 1;
constexpr uint8_t kBinary = 5;
constexpr uint8_t kDate = 7;
constexpr uint8_t kPacked = 8;
constexpr uint8_t kLogic = 11;
constexpr uint8_t kScaledPacked = 12;
constexpr uint8_t kAlphaText = 13;
}  // namespace sort_key_type

struct SortElement {
  uint8_t level = 0;          // break level: the ordinal of its sort record, 0 for the sequence element
  uint8_t key_type = 0;       // sort_key_type
  uint32_t field_offset = 0;  // where the field lies in the record
  uint32_t field_length = 0;  // stored length of the field
  bool is_signed = false;     // binary fields
  bool descending = false;    // order "-"
  std::vector<uint8_t> null_value;  // empty: the field has no null value
  date_desc* date = nullptr;  // dates: the compiled descriptor of the field's stored form
  uint32_t key_offset = 0;    // where the part lies in the whole key (assign_key_offsets)
};

// An element of one field, ascending unless descending.
SortElement make_sort_element(uint8_t level, uint8_t key_type, uint32_t field_offset, uint32_t field_length,
                              bool descending = false, bool is_signed = false);

// The length of an element's key part.
uint32_t key_part_length(const SortElement& element);

// Gives each element its key offset in order; answers the key length.
uint32_t assign_key_offsets(std::vector<SortElement>& elements);

// For every key byte the break level of the element it belongs to.
std::vector<uint8_t> key_byte_levels(const std::vector<SortElement>& elements, uint32_t key_length);

// 256 bytes: the collating table (message 524000 of the user's language).
using CollatingTable = std::array<uint8_t, 256>;

// Builds one element's key part from the record into key + key_offset.
// included is the included count (for the sequence element). False when a
// date cannot be converted.
bool build_key_part(const SortElement& element, const uint8_t* record, uint32_t included,
                    const std::optional<CollatingTable>& collating, uint8_t* key);

// Builds the whole key; false when any part fails.
bool build_sort_key(const std::vector<SortElement>& elements, const uint8_t* record, uint32_t included,
                    const std::optional<CollatingTable>& collating, uint8_t* key);

}  // namespace vorn
