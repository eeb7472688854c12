// The token cache: the texts of token domains, by number and by text.
//
// A token domain lets a field store a small number (or a short code text)
// while the user sees and types a text of up to 30 characters. The pairs
// are records of an application's TOKEN design file. The first time a
// domain of an application is asked for, its records are copied as a group
// into two memory work files, and every later look-up reads those:
//
//   "CV" "TG" (com_token_dom, 30 bytes): application (3) at 0, version (2)
//       at 3, token kind at 5, domain name (22) at 6, group handle (u16) at
//       28. Key 0, no duplicates: the first 28 bytes.
//   "CV" "TI" (com_token_id, 40 bytes): group handle (u16) at 0, token
//       number (u32) at 4, token text (30) at 8. Key 0: handle and number;
//       key 1: handle and text.
//
// The cache reads files, so it sits above the file manager; the conversions
// reach it through their token look-up (conversions/token_lookup.h).
//
// One TOKEN file (that of the last application asked for) stays open.
// Groups stay for the whole run and their handles are never reused; handle
// 0 is no group (a load that failed), in which every look-up misses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/token_lookup.h"
#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kComTokenDomFields[] = {
    {"appl", 0, 3, FieldKind::text},       {"ver", 3, 2, FieldKind::text},
    {"kind", 5, 1, FieldKind::uint_le},    {"domain", 6, 22, FieldKind::text},
    {"handle", 28, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kComTokenDom{"COM_TOKEN_DOM", 30, kComTokenDomFields};
static_assert(kComTokenDom.valid());

inline constexpr FieldLayout kComTokenIdFields[] = {
    {"handle", 0, 2, FieldKind::uint_le},
    {"number", 4, 4, FieldKind::uint_le},
    {"text", 8, 30, FieldKind::text},
};
inline constexpr RecordLayout kComTokenId{"COM_TOKEN_ID", 40, kComTokenIdFields};
static_assert(kComTokenId.valid());

// Installs the cache in the conversions' token look-up (before cv_init,
// which then starts it): the program's wiring and every test or tool that
// starts the conversions do this.
void install_token_cache();

// Creates the two work files at the system level (cv_init does this through
// the token look-up) and starts handles at 1. Failures are reported; the
// cache then finds nothing.
void token_cache_init();

// The group handle of a domain of an application ("-" stands for "0LA";
// system applications use version "00"), loading the group on first use. 0
// when the TOKEN file cannot be read (reported).
uint16_t cv_load_token(const char* appl, const char* ver, uint8_t kind, const char* domain);

// With a text (n its length, at most 30 used): the entry of that text in the
// group. A blank text gives number -1. exact: a miss is null; otherwise the
// first text at or after it in the group, and a miss gives number -1 with a
// blank text. Without a text, n is the token number: -1 gives a blank text;
// a miss is null. The entry stays valid until the next call.
const token_entry* cv_token_text(uint16_t handle, const char* text, int32_t n, bool exact);

// Closes the cached TOKEN file and forgets its application; the groups stay.
void cv_clr_token();

}  // namespace vorn
