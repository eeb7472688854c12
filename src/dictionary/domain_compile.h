// Domains: named, reusable data definitions (DOMAIN records). This part of
// the compile stamps domains (a borrowed domain copies its definition and
// tokens from another application), finds and compiles the domain of a
// field, and derives the type-dependent half of a compiled element: data
// type, stored length, digits, decimals, sign, alpha options, token width.
//
// Categories (DOMAIN byte 82 designed, 83 effective): 0 borrowed, 1 number,
// 2 date, 3 logic, 4 alpha.
//
// Derived types and lengths:
//   number  storage 1 binary (type 5, 1/2/4 bytes by the value range),
//           2 packed (type 8, (digits + decimals + 2) / 2 bytes),
//           3 decimal with scale (type 12, 9 bytes)
//   date    storage 1 binary (type 6 day of year, 7 other; 8 bytes when
//           the mask mixes time and date elements, else 4), 2 packed
//           (type 9: 10 - lowest; type 10: highest - lowest + 2),
//           3 text (type 3 or 4, the mask's display columns)
//   logic   type 11, 1 byte
//   alpha   type 1 (token numbers: type 5, sized by the highest token)
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct dd_ctx;

// The domain of a field, read with a hold and compiled when it is not yet.
bool dd_get_dom(dd_ctx& ctx, const uint8_t* field, uint8_t* domain);
// Compiles one domain (read with a hold through ctx.domain) and rewrites it.
bool dd_cmpl_dom(dd_ctx& ctx, uint8_t* domain);
// The request with a blank name: every uncompiled domain that no field uses.
void dd_cmpl_all_doms(dd_ctx& ctx);
// The type-dependent half of an element from its domain.
bool dd_cmpl_dom_type(dd_ctx& ctx, uint8_t* delem, const uint8_t* domain);

// A numeric text to a binary value of width 1, 2 or 4 bytes (0 means 4).
// Every character counts: digits, one "-" (refused with 100550 when not
// signed), "." before the decimals; more decimals than given refuse with
// 100790, fewer are made up. A value that does not fit the width refuses
// with 100680. The refusal's message number comes back in *message.
bool bin_etoi(std::string_view text, int64_t* value, uint8_t decimals, uint8_t width, bool is_signed,
              uint32_t* message);

// Narrows [*lowest, *highest] of a binary element by one domain range.
bool vfy_dom_rng(dd_ctx& ctx, const uint8_t* text30, uint8_t op, const uint8_t* delem, int64_t* lowest,
                 int64_t* highest);
// Checks the field's two range texts against its domain and element.
bool vfy_fld_rng(dd_ctx& ctx, const uint8_t* field, const uint8_t* domain, const uint8_t* delem);
// Checks one numeric range text.
bool dd_chk_num_rng(dd_ctx& ctx, const uint8_t* text30, const uint8_t* delem);

// The byte size and digits of a token number whose highest value is t.
struct TokenNumberSize {
  uint16_t length;
  uint8_t digits;
};
TokenNumberSize token_number_size(uint32_t highest);

}  // namespace vorn
