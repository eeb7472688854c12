// Placing alpha text: justification in a width and the alpha edit mask.
//
// An alpha edit mask has up to 60 characters. Blank, "#", "@", "&", "*" and
// "!" are placeholders, each standing for one character of the text; every
// other character is a literal written at its place, in the stored value as
// on the display. (Whether a placeholder restricts what may be typed is a
// matter of field input; here all six are alike.) A mask of all blanks or
// all zero bytes is no mask.
#pragma once

#include <cstdint>

namespace vorn {

// True for the six placeholder characters of an alpha edit mask.
// (Inline: the gathering asks it for every character of a masked text.)
inline bool alpha_is_placeholder(char c) {
  return c == ' ' || c == '#' || c == '@' || c == '&' || c == '*' || c == '!';
}

// The mask's length without trailing blanks (0 for no mask).
int alpha_mask_len(const char* mask);

// A mask of all blanks or all zero bytes counts as none.
bool alpha_mask_blank(const char* mask);

// Places length characters of text in width characters of destination by
// the justification bits: as is (the first width characters), left, right,
// centre (half a column rounded up towards the right) or spread (the text's
// blanks widened so that it fills the width; a text without blanks stays
// left). The text is cut to its length without trailing blanks first (as is
// excepted). A fill character other than blank then replaces the leading
// blanks of the destination (as is, right, centre) and its trailing blanks
// (as is, left, centre). The destination is not blanked first.
void cv_justify(char* dst, int width, const char* text, int length, uint8_t bits, char fill);

// Writes the text through the mask (its length without trailing blanks) into
// dst: literals as they stand, placeholders from the text. A right-justified
// field fills the mask from its end with the text stripped of its blanks;
// otherwise the text is read from the left and, unless the field is left
// justified, its leading blanks are written as the fill character.
// Placeholders the text does not reach get the fill character. Returns the
// characters written (the mask's length).
int cv_edit_mask(char* dst, const char* text, int length, const char* mask, uint8_t bits, char fill);

}  // namespace vorn
