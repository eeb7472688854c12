/*
 * Passes each token look-up to the installed call in token_lookup, testing each pointer on its
 * own, and otherwise answers as a group without tokens.
 */
#include "conversions/token_lookup.h"

#include <algorithm>
#include <cstring>

namespace vorn {

TokenLookup token_lookup;

namespace {

const token_entry* no_token(uint16_t handle) {
  // One static entry serves every such answer, so the next call overwrites the handle an earlier
  // caller still sees.
  static token_entry none;
  none.handle = handle;
  none.number = kNoTokenNumber;
  std::memset(none.text, ' ', kTokenTextLen);
  return &none;
}

bool blank(const char* text, int32_t n) {
  const auto length = static_cast<size_t>(std::clamp(n, 0, kTokenTextLen));
  return std::all_of(text, text + length, [](char c) { return c == ' '; });
}

}  // namespace

uint16_t find_token_group(const char* appl, const char* ver, uint8_t kind, const char* domain) {
  return token_lookup.group ? token_lookup.group(appl, ver, kind, domain) : 0;
}

const token_entry* find_token(uint16_t handle, const char* text, int32_t n, bool exact) {
  if (token_lookup.text) return token_lookup.text(handle, text, n, exact);
  if (text) return blank(text, n) || !exact ? no_token(handle) : nullptr;
  // Without a text the look-up is by number, and exact plays no part.
  return n == kNoTokenNumber ? no_token(handle) : nullptr;
}

}  // namespace vorn
