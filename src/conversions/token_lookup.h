// The token look-up of the conversions: a token domain's group and the
// texts and numbers in it.
//
// The token cache that answers reads the TOKEN design files through the
// file manager, which sits above the conversions; it installs itself here
// (install_token_cache in session/token_cache.h). Without it, every domain
// is a group that holds no token.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

constexpr int kTokenTextLen = 30;
// The token number of no token (a blank text).
constexpr int32_t kNoTokenNumber = -1;

// One look-up's answer, shaped like a com_token_id record: the text follows
// an 8-byte head.
struct token_entry {
  uint16_t handle = 0;
  int32_t number = 0;
  char text[kTokenTextLen] = {};
};
static_assert(offsetof(token_entry, number) == 4 && offsetof(token_entry, text) == 8);

// The calls of session/token_cache.h: its start (run by cv_init), the
// group of a domain, and a look-up in a group, each as described there.
struct TokenLookup {
  void (*start)() = nullptr;
  uint16_t (*group)(const char* appl, const char* ver, uint8_t kind, const char* domain) = nullptr;
  const token_entry* (*text)(uint16_t handle, const char* text, int32_t n, bool exact) = nullptr;
};
extern TokenLookup token_lookup;

// The installed calls, or the answers of a group that holds no token: group
// 0; a blank text or number -1 gives the blank entry of no token, any other
// exact look-up null, an inexact one by text the blank entry.
uint16_t find_token_group(const char* appl, const char* ver, uint8_t kind, const char* domain);
const token_entry* find_token(uint16_t handle, const char* text, int32_t n, bool exact);

}  // namespace vorn
