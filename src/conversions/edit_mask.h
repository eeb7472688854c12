// Numeric edit masks: the mask language, its analysis into the numeric area
// of a conversion block, the numeric set-up that fits a mask to its element,
// and the translation of masks between the neutral form and the user's
// language.
//
// A mask (up to 60 characters) is read left to right in four parts around the
// digit field:
//
//   part 1 _ part 2  [digit field]  part 3 _ part 4
//   Total: _   -       9,999.99        cr   _  !
//
// - "_" ends part 1 (left edge) or part 3; it is not displayed. Without a "_"
//   before the digits, everything before them is part 2.
// - Digit positions in runs of "9" (digit when significant, else dropped),
//   "8" (digit or blank), "*" (digit or asterisk), "0" (digit or zero), in
//   that order; "," between positions is a thousands separator (at most 3
//   positions before the first, exactly 3 after each); "." after the integer
//   positions is the point, followed by decimal runs "0", "*", "8", "9". A "."
//   before the digits that is not followed by a position is a literal.
// - "-" a sign position; "(" ")" and "<" ">" brackets around a negative
//   number (opening before, closing after the digits); "cr" and "dr" sign
//   texts; "$" the currency text, once on either side or once on each.
// - Any other character is a literal. In a right-aligned mask a sign or a
//   closing bracket after the digits starts part 4.
//
// Masks in the dictionary are kept in a neutral form ("." point, ","
// separator, "cr"/"dr", "$"); CV_XLATE_NUM_MSK and CV_UNXLATE_NUM_MSK
// translate between that form and the user's language.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversions/numeric_area.h"

namespace vorn {

// Where the parts of a mask lie (indexes into the mask) and what the
// analysis found. Built on the stack by each conversion.
struct MaskPlan {
  int len = 0;
  int part1_end = 0;       // part 1 is [0, part1_end); a "_" follows when part2_begin > part1_end
  int part2_begin = 0;     // part 2 is [part2_begin, digits_begin)
  int digits_begin = 0;    // the digit field, separators and point included
  int digits_end = 0;
  int point = -1;          // index of the point, or -1
  int part3_end = 0;       // part 3 is [digits_end, part3_end)
  int part4_begin = 0;     // part 4 is [part4_begin, len)
  int int_positions = 0;
  int dec_positions = 0;
  int zero_int_positions = 0;  // integer positions of the "0" run
  bool star_positions = false; // the mask has "*" positions
  uint8_t sign_form = kSignNone;
  uint8_t currency_form = 0;
  bool has_separators = false;
  bool trailing_sign = false;
  uint8_t part_counts[4] = {0, 0, 0, 0};
  int leading_signs = 0;   // "(", "-" and "<" before the point (or the digits' end): the width a sign takes
};

// Analyses mask[0, len). False when the mask breaks a rule of the language.
bool plan_num_mask(const char* mask, int len, bool right_aligned, MaskPlan& plan);
// The same, the plan of a mask seen lately taken from those kept (a plan
// depends on nothing but the mask, its length and the alignment).
bool planned_num_mask(const char* mask, int len, bool right_aligned, MaskPlan& plan);

// Length of the element of a mask part that starts at i: 2 for "cr"/"dr",
// else 1.
int mask_element_len(const char* mask, int i, int end);

// Analyses the mask held in the area (its first mask_len characters) and sets
// the counts and flags; false when the mask is invalid.
bool cv_num_msk(cnv_num_area& area);

// The numeric set-up of an area from a mask taken as it stands (no fitting
// to an element): kind, integer digits, decimals, sign and the mask (its
// first 60 characters, trailing blanks dropped), analysed; left-aligned.
// False when the mask breaks a rule of the language.
bool num_mask_area(cnv_num_area& area, uint8_t kind, uint8_t int_digits, uint8_t decimals, uint8_t is_signed,
                   std::string_view mask);

// The source-item fields the numeric set-up reads.
struct num_source {
  uint8_t data_type = 0;         // 5, 8 or 12
  uint16_t stored_len = 0;
  uint8_t justification = 0;     // 2: right-aligned
  uint8_t digits = 0;            // integer digits of the element
  uint8_t decimals = 0;
  uint8_t extra_positions = 0;   // integer positions the item adds
  uint8_t is_signed = 0;
  uint8_t mask_own = 0;          // the display mask is the element's own
  uint8_t null_check = 0;
  uint8_t zero_blank = 0;
  uint8_t mask_blank = 0;
  char display_mask[kNumMaskLen];
};

// The numeric set-up of a conversion block: kind, digits, the display mask
// fitted to the element and analysed. Gives the display width (one row as
// wide as the mask). False with status 102160 (type or length) or 102110
// (invalid mask).
bool set_cnv_num(cnv_num_area& area, const num_source& src, uint16_t* columns, uint32_t* status);

// Mask translation between the neutral form and the user's language (the
// control block's point, separator, credit and debit texts and currency).
// Both read the mask without trailing blanks and write a blank-padded
// 60-character result.
void num_mask_to_language(const char* neutral, char* language);
void num_mask_to_neutral(const char* language, char* neutral);

// Internal functions callable from ILF code. The area is a 60-character mask
// followed by a 32-bit result word; the mask is translated in place
// (CV_XLATE_NUM_MSK: language to neutral; CV_UNXLATE_NUM_MSK: neutral to
// language). Both set the result word to 1 and return 1.
int CV_XLATE_NUM_MSK(void* unused, uint8_t* area);
int CV_UNXLATE_NUM_MSK(void* unused, uint8_t* area);

}  // namespace vorn
