/*
 * Looks up a name among the start-up arguments held in ctl, using the caller's one buffer for both
 * the name and the value.
 */
#include "interpreter/runtime_params.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/control_block.h"
#include "core/text_utils.h"

namespace vorn {

namespace {
// Takes lengths because neither name need end in a null byte: one stops at "=", the other at its
// trailing blanks.
bool same_name(const char* a, size_t alen, const char* b, size_t blen) {
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

int RT_GETPARAM(void*, char* buf, uint16_t* len) {
  if (!buf || !len) return 0;
  const int width = *len;
  const size_t name_len = static_cast<size_t>(ut_trim_len(buf, std::min(width, 22)));
  for (int i = 1; i < ctl.arg_count && ctl.arg_vector; ++i) {
    const char* arg = ctl.arg_vector[i];
    if (!arg) continue;
    const char* eq = std::strchr(arg, '=');
    const size_t arg_name_len = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
    if (!same_name(arg, arg_name_len, buf, name_len)) continue;
    // This wipes the name being sought, so the first match has to end the search. With width 4,
    // "A=12345" leaves four blanks and *len still 4, and the result is 1.
    std::memset(buf, ' ', static_cast<size_t>(width));
    if (eq) {
      const size_t value_len = std::strlen(eq + 1);
      if (value_len <= static_cast<size_t>(width)) {
        std::memcpy(buf, eq + 1, value_len);
        *len = static_cast<uint16_t>(value_len);
      }
    }
    return 1;
  }
  return 0;
}

}  // namespace vorn
