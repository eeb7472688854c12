// The total buckets of a summary entry: one per break level, each an 8-byte
// packed decimal (15 digits) followed by a u8 scale (digits after the
// point). The interpreter's summary operands address a bucket as a stored
// value of data type 8 and length 9, so the layout is fixed:
//
//   offset 0  8 bytes  packed value, sign in the low nibble of byte 7
//   offset 8  1 byte   scale
//
// A cleared bucket is packed zero with scale 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "conversions/conversion_block.h"

namespace vorn {

constexpr size_t kBucketSize = 9;
constexpr int kBucketValueLength = 8;
constexpr int kBucketDigits = 15;
using Bucket = std::array<uint8_t, kBucketSize>;

void clear_bucket(uint8_t* bucket);
// A bucket holding value (an integer of digits) at scale; false when the
// value has more than 15 digits.
bool set_bucket(uint8_t* bucket, __int128 value, uint8_t scale);
__int128 bucket_value(const uint8_t* bucket);
inline uint8_t bucket_scale(const uint8_t* bucket) { return bucket[kBucketValueLength]; }

enum class RollOutcome : uint8_t {
  kAdded,        // the sum fitted, perhaps after fraction digits were dropped
  kOverflow,     // even at scale 0 the sum needs more than 15 digits
};

// Adds the source bucket into the destination: both aligned on the larger
// scale, the sum cut to 15 digits by dropping fraction digits (the scale
// lowered by as many). Fraction digits are dropped only down to scale 0: a
// sum that still does not fit leaves the destination as it was and answers
// kOverflow, so a total is never stored with a wrapped scale.
RollOutcome add_bucket(uint8_t* destination, const uint8_t* source);

// Points an item's conversion block at a bucket, so that the item's own
// edit shows the total: a packed number of data type 8 whose numeric kind
// carries its own scale (the bucket's ninth byte), whatever kind the
// item's field is stored in.
void convert_from_bucket(cnv& block, uint8_t* bucket);

}  // namespace vorn
