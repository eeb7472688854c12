/*
 * Does the arithmetic on total buckets: stores a value with its scale, adds one bucket to another
 * and lets a conversion block show one. Values are unpacked into 128-bit integers, worked on there
 * and packed again by set_bucket.
 */
#include "runtime/report/output/summary_buckets.h"

#include <algorithm>

#include "conversions/numeric_area.h"
#include "conversions/packed_decimal.h"

namespace vorn {

namespace {

__int128 power_of_ten(int exponent) {
  __int128 p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

int digit_count(__int128 value) {
  if (value < 0) value = -value;
  int digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

}  // namespace

void clear_bucket(uint8_t* bucket) { set_bucket(bucket, 0, 0); }

// The range is checked before anything is written, so a refused value leaves the bucket unchanged.
bool set_bucket(uint8_t* bucket, __int128 value, uint8_t scale) {
  if (!pd_fits(value, kBucketValueLength)) return false;
  pd_from_int128(bucket, kBucketValueLength, value);
  bucket[kBucketValueLength] = scale;
  return true;
}

__int128 bucket_value(const uint8_t* bucket) { return pd_to_int128(bucket, kBucketValueLength); }

RollOutcome add_bucket(uint8_t* destination, const uint8_t* source) {
  // Scales above 15 cannot come from a 15-digit field; they are clamped so
  // that the alignment below stays within 31 digits.
  const int source_scale = std::min<int>(bucket_scale(source), kBucketDigits);
  const int destination_scale = std::min<int>(bucket_scale(destination), kBucketDigits);
  const int scale = std::max(source_scale, destination_scale);
  // 12.5 (125, scale 1) plus 0.25 (25, scale 2) is added as 1250 + 25 = 1275 at scale 2.
  __int128 sum = bucket_value(destination) * power_of_ten(scale - destination_scale) +
                 bucket_value(source) * power_of_ten(scale - source_scale);
  const int excess = digit_count(sum) - kBucketDigits;
  if (excess > scale) return RollOutcome::kOverflow;
  // 99999999999999.9 plus 0.1 needs 16 digits at scale 1; one is dropped, leaving 100000000000000
  // at scale 0.
  const int dropped = std::max(excess, 0);
  sum /= power_of_ten(dropped);  // truncates toward zero: the dropped digits are cut, not rounded
  set_bucket(destination, sum, static_cast<uint8_t>(scale - dropped));
  return RollOutcome::kAdded;
}

// Rows, columns and the display buffer are left to the caller.
void convert_from_bucket(cnv& block, uint8_t* bucket) {
  block.data_type = 8;
  block.stored_len = kBucketSize;
  block.num.kind = kNumPackedScaled;
  block.value = bucket;
  block.value_indirect = 0;
  block.address_mode = 0;
}

}  // namespace vorn
