// Constants typed as text (ILF operands, condition and selection values)
// turned into stored values: in the field's own form (keep_type 1) or in a
// type-independent universal form (keep_type 0).
//
// The universal forms: a number becomes packed decimal (type 8) of just the
// digits the constant has, unless it is a binary field's exact value; an
// alpha constant its text without trailing blanks, an as-is field; a date
// with fewer elements than its field a binary date (type 7) of the elements
// it has. Frequent values are not allocated: 0, 1, -1, 2 and 10 (binary and
// packed), blanks and the logic values point at the control block's
// constants, and the caller is told the value is shared. Other values get
// memory from the caller's pool, or the conversion layer's scratch buffer
// (cv_scratch_buffer, reused by the next call) when no pool is given.
//
// The compilers call cv_get_universal on a conversion block whose display
// holds the constant; the routine works on a view of the block
// (universal_field) and writes the result back into the block.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversions/conversion_block.h"

namespace vorn {

struct Pool;

// The record cv_parse_num reads its target from and writes its result to.
struct num_parse {
  uint32_t value = 0;         // out: the magnitude of the digits (at the target's decimals), 32 bits
  uint8_t width = 0;          // in: the binary target's width (1, 2 or 4), 0 for none
  uint8_t valid_binary = 0;   // out: the value fits the binary width
  uint8_t negative = 0;       // in: the target is signed; out: the value is negative
  uint8_t packed[16] = {};    // out: the value as a 16-byte packed decimal
  uint8_t int_digits = 0;     // in: the target's integer digits; out: the value's
  uint8_t decimals = 0;       // in: the target's decimals; out: the value's
  uint8_t exact = 0;          // in: rounding allowed; out: the value has the target's decimals and fits
};

// Reads a number text: blanks, a sign before or after the digits, integer
// digits (at most 31; leading zeros do not count), "." or "," and decimals
// (trailing zeros dropped), blanks. A text without digits is zero. The
// value is brought to the target's decimals: more are cut (when rounding is
// allowed), fewer are made up (when its integer digits fit the target or
// rounding is allowed). False for a text that is no number, or a negative
// value for an unsigned target.
bool cv_parse_num(num_parse* result, const char* text, int length);

// Stores value (negated when negative) in 1, 2 or 4 bytes. True when it
// survives the narrowing: up to 255 or 65535, down to -128 or -32768; four
// bytes always.
bool cv_store_bin(void* address, int width, uint32_t value, bool negative);

// What cv_get_universal reads and changes of a conversion block.
struct universal_field {
  uint8_t type = 0;                  // in/out: the data type
  uint16_t stored_len = 0;           // in/out: the stored length
  const char* display = nullptr;     // the constant's text
  int32_t rows = 1;
  int32_t columns = 0;               // the text is rows x columns characters,
  uint32_t stride = 0;               // rows stride apart
  uint8_t token_text_flag = 0;       // the block's token text flag (alpha)
  uint8_t blank_allowed = 1;
  // The block's type area, under the struct of its type (in/out).
  cnv_alpha_area* alpha = nullptr;
  cnv_logic_area* logic = nullptr;
  cnv_num_area* num = nullptr;
  cnv_date_area* date = nullptr;
  const void* value = nullptr;       // out: the stored value

  int display_size() const { return rows * columns; }
};

// The constant in the block's display into a stored value: the block's
// value address then points at it (not through a pointer), and
// its data type, stored length and type area describe it. Shared (when
// given) is set to 1 when the value is one of the control block's
// constants. False when the text is not a valid constant of the field.
bool cv_get_universal(cnv& block, int keep_type, uint8_t* shared, Pool* pool);

// The same for a constant text given apart from the block: the block shows
// text as one row while the call runs (its display is null afterwards).
bool cv_text_universal(cnv& block, std::string_view text, int keep_type, uint8_t* shared, Pool* pool);

// The same on a view of a block (f.value receives the value).
bool cv_get_universal(universal_field& f, int keep_type, uint8_t* shared, Pool* pool);

// ---- the classes of cv_get_universal, one file each ----

// New memory for a value: from the pool, or the scratch buffer; null
// (reported) when there is none.
uint8_t* universal_memory(uint32_t size, Pool* pool);

bool universal_number(universal_field& f, int keep_type, uint8_t* shared, Pool* pool);
bool universal_date(universal_field& f, int keep_type, Pool* pool);

}  // namespace vorn
