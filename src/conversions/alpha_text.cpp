/*
 * Lays a text into a row, by justification bits in cv_justify or through an edit mask in
 * cv_edit_mask. Neither keeps state between calls. The mask's length decides how much cv_edit_mask
 * writes, so with no mask it writes nothing and returns 0.
 */
#include "conversions/alpha_text.h"

#include <cstring>

#include "conversions/conversion_block.h"
#include "core/text_utils.h"

namespace vorn {

bool alpha_mask_blank(const char* mask) {
  // Every text conversion asks this, several times: a mask is read once,
  // against its first character, and a real mask is told at that one.
  if (!mask) return true;
  const char first = mask[0];
  // The whole mask must repeat its first character: a blank followed by "#" is a real mask whose
  // first place is a placeholder.
  return (first == ' ' || first == '\0') && ut_all_chr(mask, first, kCnvMaskLen);
}

int alpha_mask_len(const char* mask) { return alpha_mask_blank(mask) ? 0 : ut_trim_len(mask, kCnvMaskLen); }

void cv_justify(char* dst, int width, const char* text, int length, uint8_t bits, char fill) {
  if (width <= 0) return;
  const bool as_is = bits & kJustAsIs;
  if (as_is) {
    std::memcpy(dst, text, static_cast<size_t>(length < width ? length : width));
  } else {
    int len = length < 0 ? 0 : ut_trim_len(text, length);
    if (len > width) len = width;
    const int room = width - len;
    if (bits & kJustSpread) {
      int blanks = 0;
      for (int i = 0; i < len; ++i) blanks += text[i] == ' ';
      if (blanks == 0) {
        std::memcpy(dst, text, static_cast<size_t>(len));
      } else {
        // Each blank of the text widens by room / blanks; the first
        // room % blanks of them take one more.
        const int each = room / blanks;
        // "AB C D" in width 9 has room 3 and two blanks, so each is 1 and extra is 1: the blanks
        // become 3 and 2 columns wide, filling the row exactly.
        int extra = room % blanks;
        int out = 0;
        for (int i = 0; i < len; ++i) {
          if (text[i] != ' ') {
            dst[out++] = text[i];
            continue;
          }
          int n = 1 + each + (extra > 0 ? 1 : 0);
          if (extra > 0) --extra;
          std::memset(dst + out, ' ', static_cast<size_t>(n));
          out += n;
        }
      }
    } else {
      int at = 0;
      // Width 8 with 3 characters leaves room 5, so the text starts at 3, with two columns after
      // it.
      if (bits & kJustCentre) at = (room + 1) / 2;
      else if (bits & kJustRight) at = room;
      std::memcpy(dst + at, text, static_cast<size_t>(len));
    }
  }
  if (fill == ' ') return;
  // Both loops read the destination, including columns the text did not reach, so those must
  // already be blank for the fill to replace them.
  if (bits & (kJustAsIs | kJustRight | kJustCentre))
    for (int i = 0; i < width && dst[i] == ' '; ++i) dst[i] = fill;
  if (bits & (kJustAsIs | kJustLeft | kJustCentre))
    for (int i = width - 1; i >= 0 && dst[i] == ' '; --i) dst[i] = fill;
}

int cv_edit_mask(char* dst, const char* text, int length, const char* mask, uint8_t bits, char fill) {
  const int mlen = alpha_mask_len(mask);
  if (bits & kJustRight) {
    // The text without its blanks at either end, read from its end.
    int first = 0, last = length;
    while (last > 0 && text[last - 1] == ' ') --last;
    while (first < last && text[first] == ' ') ++first;
    // Mask "##-##" with text "123" gives the fill character, then "1-23". A text longer than the
    // placeholders loses its first characters.
    int t = last;
    for (int i = mlen - 1; i >= 0; --i) {
      if (!alpha_is_placeholder(mask[i])) dst[i] = mask[i];
      else dst[i] = t > first ? text[--t] : fill;
    }
    return mlen;
  }
  const int tlen = length <= 0 ? 0 : ut_trim_len(text, length);
  const bool blanks_as_fill = !(bits & kJustLeft);
  bool leading = true;
  int t = 0;
  for (int i = 0; i < mlen; ++i) {
    if (!alpha_is_placeholder(mask[i])) {
      dst[i] = mask[i];
      continue;
    }
    if (t >= tlen) {
      dst[i] = fill;
      continue;
    }
    const char c = text[t++];
    if (c != ' ') leading = false;
    // Only blanks before the first other character become fill; later ones are copied as text.
    dst[i] = leading && blanks_as_fill ? fill : c;
  }
  return mlen;
}

}  // namespace vorn
