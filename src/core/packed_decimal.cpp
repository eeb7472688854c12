#include "core/packed_decimal.h"

#include "core/control_block.h"

namespace vorn {

bool pd_is_negative(const uint8_t* value, int len) {
  return (value[len - 1] & 0x0F) == pd_negative_nibble();
}

namespace {
// Comparison of two non-negative values of any lengths: leading bytes only
// the longer one has decide when non-zero, then the common bytes unsigned.
int8_t compare_non_negative(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  while (alen > blen) {
    if (*a++ != 0) return 1;
    --alen;
  }
  while (blen > alen) {
    if (*b++ != 0) return -1;
    --blen;
  }
  for (int i = 0; i < alen; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
}  // namespace

int8_t pd_cmp(const uint8_t* first, int first_len, const uint8_t* second, int second_len) {
  const bool neg1 = pd_is_negative(first, first_len);
  const bool neg2 = pd_is_negative(second, second_len);
  if (neg1 != neg2) return neg1 ? -1 : 1;
  const int8_t r = compare_non_negative(first, first_len, second, second_len);
  return neg1 ? static_cast<int8_t>(-r) : r;
}

int8_t pd_cmp8(const uint8_t* first, const uint8_t* second) { return pd_cmp(first, 8, second, 8); }

}  // namespace vorn
