// The date mask language and its compilation.
//
// A mask (at most 60 characters) is read left to right as tokens and literal
// text; at each position the first form that applies wins:
//
//   ~nZ ~nB      element n (1..8) with zero or blank fill; ~JZ ~JB the day of
//                the year (Julian day)
//   ~xU ~xL ~xC  x = A AM/PM, S ordinal suffix, M 3-letter month, m full month,
//                D 3-letter day, d full day; upper, lower or capitalised case
//   555 005 055  Julian day, blank or zero fill
//   nn           element n (1..8), blank fill;  0n  element n, zero fill
//   names        (only in the language form) a month or day name, full or
//                3-letter, or the AM or PM text, in any case
//   "..."  \c    quoted literal (backslash escapes inside), escaped character
//   anything else, and a "~" that starts no token, is literal text
//
// A Julian day is matched before an element pair, so "555" is one Julian
// token and not element 5 followed by a literal 5.
//
// The compiled form keeps literal text as written and turns every token into
// "~" + code + fill or case letter; the neutral form of the dictionary writes
// elements and the Julian day as digits and names as "~" tokens.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "conversions/date_internal.h"

namespace vorn {

enum class DateTokenKind : uint8_t {
  end,
  element,       // element 1..8
  julian,        // day of the year
  ampm,
  suffix,        // ordinal suffix of the day
  month_abbrev,
  month_name,
  day_abbrev,
  day_name,
  literal,
};

struct DateToken {
  DateTokenKind kind = DateTokenKind::end;
  uint8_t element = 0;     // element tokens
  char fill = 0;           // 'Z' or 'B': element and Julian tokens
  char letter_case = 0;    // 'U', 'L' or 'C': names, AM/PM, suffix
  uint8_t name_index = 0;  // names recognised in the language form (AM 0, PM 1)
  int start = 0;           // where the token stands in the mask
  int length = 0;          // characters of the mask it takes
  const char* text = nullptr;  // literal: what it shows (quotes and escapes removed)
  int text_len = 0;
  char text_buf[kDateMaskMax];
};

// Reads the token at position pos of mask (len characters); names are
// recognised only when `names` is set. Kind end at the end of the mask.
void date_mask_token(const char* mask, int len, int pos, bool names, DateToken* token);

// The tokens of a whole mask, names not recognised, in the order
// date_mask_token reads them from position 0 (the end token left out). The
// masks a run converts through are few: the last ones read are kept by their
// text, which is all their tokens depend on.
std::shared_ptr<const std::vector<DateToken>> date_mask_tokens(const char* mask, int len);

// The compiled code letter of a token kind ('1'..'8', 'J', 'A', 'S', 'M',
// 'm', 'D', 'd'); 0 for a literal.
char date_token_code(const DateToken& token);

// Case letter of a name as written: U when its first two letters are upper
// case, C when only the first is, L otherwise.
char date_name_case(const char* text, int len);

// Width of a token on a display (full names counted at 10).
int date_token_width(const DateToken& token);

// Compiles desc.mask (desc.mask_len characters; the buffer holds 60) in
// place for desc.type and the range desc.hi..desc.lo. Sets the mask length,
// the range the mask covers (0, 0 when it is not contiguous), the type (1, 5
// and 8 become their Julian or plain form), the Julian and 24-hour flags.
// Returns the stored length (the width for character and display types); 0
// when the mask covers no contiguous range or its compiled form would not fit
// 60 characters.
int cv_cmpl_date_msk(date_desc* desc);

}  // namespace vorn
