// Dates in their stored forms and as display text, to and from the internal
// date. The forms (their byte layouts are described in docs/dates.md):
//
//   3, 4    characters laid out by the compiled mask (3: the mask holds a
//           Julian day); display text is read and written the same way
//   6, 7    binary: a 32-bit date word and/or a 32-bit time word
//   9, 10   packed decimal: the digits of the mask's numeric tokens
//   15      16 characters, two digits per element from century to hundredths
//
// Every routine works on a date_desc whose mask is compiled
// (cv_cmpl_date_msk). Reading fills desc.date; writing reads it.
#pragma once

#include <cstdint>

#include "conversions/date_internal.h"

namespace vorn {

// Stored value (or display text) to internal date, by desc.type. False when
// the value is not a date of the field; an unknown type is an internal error.
bool cv_ntos_date(date_desc* desc);
// Internal date to stored value (or display text), by desc.type.
bool cv_ston_date(date_desc* desc);

// The day number N of the internal date (julian 0) or its day of the year
// (julian not 0); -1 for a null date or one whose year, month or day is
// absent or unknown, 0 for the zero date.
int32_t cv_day_of_year(const date_desc* desc, int julian);

// The forms one by one (cv_ntos_date and cv_ston_date dispatch to them).
bool ntos_date(date_desc* desc);
bool ston_date(date_desc* desc);
bool ntos_bin_date(date_desc* desc);
bool ston_bin_date(date_desc* desc);
bool ntos_pd_date(date_desc* desc);
bool ston_pd_date(date_desc* desc);
// Type 15 reading sets desc.hi and desc.lo to the range found and answers
// true only for an exact text (see docs/dates.md); the date is filled either way.
bool ntos_date15(date_desc* desc);
bool ston_date15(date_desc* desc);

// A binary date word is the day number less this offset.
constexpr int32_t kBinaryDayOffset = 370;

// Binary date word of an internal date (non-Julian), and back. The reading
// gives false for a word that is no date.
int32_t binary_date_word(int full_year, int day_of_year);
bool binary_word_date(int32_t word, int* full_year, int* day_of_year);

// What a reading of a character or packed date found, checked against the
// field's range: null and zero dates, today's century when the mask has none,
// century and year present, the Julian day, month, day, hour (1-12 with
// AM/PM, else 0-24), minute and second limits. False when a check fails.
struct DateReading {
  bool century_token = false;  // the mask holds the century
  bool julian_token = false;   // the mask holds a Julian day
  int julian = -1;             // its value, -1 absent
  bool ampm = false;           // the mask holds AM/PM
  bool pm = false;             // ... and it read PM
};
bool finish_date_reading(date_desc* desc, const DateReading& reading);

// ---- value descriptors (the date value descriptor's shape)
// {length, address, type 15}.
void mc_desc15(date_desc* desc, void* address, uint16_t length);
// An 8-byte binary date and time value at address: {length 8, address,
// highest element 8, lowest 1, type 7, not Julian}, read into desc->date.
bool mc_date_desc(date_desc* desc, void* address);

}  // namespace vorn
