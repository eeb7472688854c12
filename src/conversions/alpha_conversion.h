// Alpha fields (data types 1 and 2) between their stored value and their
// display: gathering the text of either side, placing it by justification,
// edit mask or word wrap, and token domains.
//
// The text of a value is gathered into the source buffer (cv_get_src): fill
// characters the justification put there are stripped, mask literals are
// skipped, and in a word-wrapped field runs of blanks become one blank and
// the paragraph mark (the control block's fill character, which the text
// editor stores at a paragraph end) is kept. The display is then built from
// that text, or the stored value is written from it.
//
// A token field shows the text of a token of its domain. A token-number
// field stores the token's number in 1, 2 or 4 bytes (-1: none), or its text
// when the block's token text flag is set; a token-as-text field stores the
// text, which must be a token of the domain. Look-ups go to the token cache
// (cv_token_text); typed text finds the first token at or after it.
//
// The two work buffers (cv_source_buffer and cv_work_buffer) belong to the
// conversion layer and only grow; before cv_init there are none, and a
// conversion fails with status 102120 (reported).
#pragma once

#include <cstdint>
#include <string_view>

#include "conversions/alpha_field.h"

namespace vorn {

// Results of cv_get_src.
constexpr int kSrcGathered = 0;  // (side 2 answers the address mode, 0 or 1)
constexpr int kSrcBlank = 2;
constexpr int kSrcUnknown = 3;

// Sides of cv_get_src.
constexpr int kSideDisplay = 1;
constexpr int kSideStored = 2;

// Gathers the value's text into the source buffer from the display (side 1)
// or the stored value (side 2). Returns 0 (or, on side 2, the address mode
// 0 or 1) when text was gathered, 2 for a blank value, 3 for an unknown one
// (no value, or a token number the domain does not hold).
int cv_get_src(alpha_field& f, int side);

// The text the last cv_get_src gathered: at least rows x columns
// characters, blank beyond the value. Valid until the next gathering.
struct alpha_text {
  const char* text;
  int length;
};
alpha_text cv_src_text();

// Prepares the display for the result of cv_get_src: every row blank, or
// for an unknown value every row "?" with the mask's literals laid over the
// first 60 positions.
void cv_fill_disp(alpha_field& f, int src_result);

// Lays the gathered text of a word-wrapped field over the display's rows,
// breaking at paragraph marks and blanks.
void cv_wrap_text(alpha_field& f);

// Stored value to display. Status 1, true (an unknown value shows "?").
// The view's data is the stored value by the address mode (cv_data_addr).
bool alp_itoe(alpha_field& f);

// The same through the gathering of the stored text into the source
// buffer, which every field takes; alp_itoe lays a single plain row (no
// mask, word wrap, fill character or token number) straight from the
// stored value, showing the same characters.
bool alp_itoe_gathered(alpha_field& f);

// Display to stored value. False with status 300100 when the text is not a
// token of the field's domain.
bool alp_etoi(alpha_field& f);

// The same through the gathering of the text into the source buffer, which
// every field takes; alp_etoi lays a single plain row (no mask, word wrap,
// fill character or token number) straight from the display, storing the
// same bytes.
bool alp_etoi_gathered(alpha_field& f);

// An alpha field that has no conversion block of its own: length bytes at
// data, laid out by an edit mask (its first 60 characters; blank: none),
// justification bits and a fill character.
struct alpha_target {
  uint8_t* data = nullptr;
  uint16_t length = 0;
  std::string_view mask;
  uint8_t justification = kJustAsIs;
  uint8_t fill = ' ';
};

// Stores a text into such a field as typed text is stored (alp_etoi), with
// one difference: the text is the value alone, without the mask's literals,
// so it is gathered as it stands (fill characters at its ends stripped by
// the justification) and then laid out through the mask, which puts its
// literals in, or by the justification. False with status 200030 when
// there is no field.
bool cv_to_alpha(const alpha_target& to, const char* text, int text_len, uint32_t* status);

}  // namespace vorn
