/*
 * Turns the text of a constant into a stored value and describes that value in the field it was
 * typed for. A block is wrapped in a view, the view is dispatched by data type to the routine of
 * its class, and the type, length and value address are copied back. The class routines either
 * point at constants in ctl, which must not be written through, or fill memory from
 * universal_memory. The value address may be set even when the conversion fails, so callers must
 * go by the result.
 */
#include "conversions/universal_value.h"

#include <cstring>

#include "conversions/alpha_field.h"
#include "conversions/alpha_conversion.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "conversions/logic_conversion.h"
#include "core/pool_memory.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

void set_shared(uint8_t* shared) {
  if (shared) *shared = 1;
}

// The control block's binary constant -1 of a width.
const void* binary_minus_one(int width) {
  const BinaryConst& c = ctl.bin_consts[kMinusOne];
  if (width == 1) return &c.b8;
  if (width == 2) return &c.b16;
  return &c.b32;
}

bool universal_logic(universal_field& f, int keep_type, uint8_t* shared) {
  if (keep_type && f.stored_len != 1) sys_err("CV.C", __LINE__, "cv_get_universal() - bad logic length");
  const int size = f.display_size();
  const char first = size > 0 ? f.display[0] : ' ';
  // A logic constant is one character; anything but blanks after it makes it invalid.
  if (size > 1 && !ut_all_chr(f.display + 1, ' ', size - 1)) return false;
  const cnv_logic_area* a = f.logic;
  // The digits 1 and 0 are understood even without a type area; other characters need the field's
  // own yes and no tests.
  const bool yes = first == '1' || (a && logic_is_yes(*a, first));
  const bool no = first == '0' || (a && logic_is_no(*a, first));
  // The order decides the overlaps: a character that passes both tests is a no, and a blank stands
  // for a missing value only when it is not the field's no.
  if (no) f.value = &ctl.logic_chars[1];
  else if (first == ' ') f.value = ctl.blanks;
  else if (yes) f.value = &ctl.logic_chars[0];
  else return false;
  f.stored_len = 1;
  set_shared(shared);
  return true;
}

// The constant converted as the display of the field into new memory.
bool alpha_through_field(universal_field& f, uint16_t stored_len, uint8_t token_text_flag, Pool* pool) {
  alpha_field field;
  field.area = f.alpha;
  field.stored_len = stored_len;
  field.display = const_cast<char*>(f.display);  // read only: nothing is written back to the display
  field.rows = f.rows;
  field.columns = f.columns;
  field.stride = f.stride;
  field.token_text_flag = token_text_flag;
  // The token text form writes the display's size.
  const int size = token_text_flag && f.display_size() > stored_len ? f.display_size() : stored_len;
  // The buffer may be larger than stored_len; the field is still given stored_len as its length
  // below.
  field.data = universal_memory(static_cast<uint32_t>(size), pool);
  const bool ok = alp_etoi(field);
  f.value = field.data;
  f.stored_len = stored_len;
  return ok;
}

bool universal_alpha(universal_field& f, int keep_type, uint8_t* shared, Pool* pool) {
  cnv_alpha_area& a = *f.alpha;
  // Such a field stores the number of the token, not its text, so a blank constant needs a number
  // too.
  const bool token_number = a.token_handle != 0 && !a.token_as_text;
  const int size = f.display_size();
  if (size <= 0 || ut_all_chr(f.display, ' ', size)) {
    if (token_number) {
      // Only 1, 2 and 4 bytes have a binary constant; any other length is changed to 4 so that
      // length and value agree.
      if (f.stored_len != 1 && f.stored_len != 2) f.stored_len = 4;
      // -1 is kNoTokenNumber, the number of a blank text.
      f.value = binary_minus_one(f.stored_len);
      set_shared(shared);
      return true;
    }
    // In the field's own form the value must be stored_len blanks, and ctl.blanks can lend no more
    // than its size. A longer field goes on to the conversion below and gets memory of its own.
    // The universal form needs just one blank.
    if (!keep_type || f.stored_len <= sizeof ctl.blanks) {
      if (!keep_type) f.stored_len = 1;
      f.value = ctl.blanks;
      set_shared(shared);
      return true;
    }
  }
  if (keep_type) return alpha_through_field(f, f.stored_len, f.token_text_flag, pool);
  // The universal form of a token number is its 4-byte number.
  if (token_number) return alpha_through_field(f, 4, 0, pool);
  // The universal form of a text: its characters up to the last non-blank,
  // an as-is field without mask or fill.
  const int length = ut_trim_len(f.display, size);
  // The length is at least 1 here, since a blank constant in universal form has already returned.
  uint8_t* value = universal_memory(static_cast<uint32_t>(length), pool);
  if (!value) return false;
  std::memcpy(value, f.display, static_cast<size_t>(length));
  f.value = value;
  f.stored_len = static_cast<uint16_t>(length);
  // The area belongs to the caller's block, so these settings change the block itself: it now
  // describes the plain text instead of the original field.
  a.justification = kJustAsIs;
  a.fill = ' ';
  std::memset(a.mask, ' ', sizeof a.mask);
  a.case_byte = 2;
  return true;
}

}  // namespace

uint8_t* universal_memory(uint32_t size, Pool* pool) {
  // An empty value still gets one byte, so a null result means only that there was no memory.
  const uint32_t n = size ? size : 1;
  void* memory = pool ? mm_alloc(pool, n) : cv_scratch_buffer(n);
  if (!memory) sys_err("CV.C", __LINE__, "cv_get_universal() - no memory for the value");
  return static_cast<uint8_t*>(memory);
}

bool cv_get_universal(cnv& block, int keep_type, uint8_t* shared, Pool* pool) {
  universal_field f;
  f.type = block.data_type;
  f.stored_len = block.stored_len;
  f.display = block.display;
  f.rows = block.rows;
  f.columns = block.columns;
  f.stride = block.row_stride;
  f.token_text_flag = block.token_text;
  f.blank_allowed = block.blank_allowed;
  // The view points at the block's own type areas, so changes the class routines make there reach
  // the block at once. Only the type, length and value have to be copied back.
  f.alpha = &block.alpha;
  f.logic = &block.logic;
  f.num = &block.num;
  f.date = &block.date;
  const bool ok = cv_get_universal(f, keep_type, shared, pool);
  // The copy back is made on failure as well, so the block may be changed, and its value address
  // may be null, when the result is false.
  block.data_type = f.type;
  block.stored_len = f.stored_len;
  block.value = const_cast<void*>(f.value);  // the compilers embed it; shared constants are not written through it
  block.value_indirect = 0;
  return ok;
}

bool cv_text_universal(cnv& block, std::string_view text, int keep_type, uint8_t* shared, Pool* pool) {
  block.display = const_cast<char*>(text.data());  // read only by the conversion
  block.rows = 1;
  block.columns = static_cast<int32_t>(text.size());
  block.display_size = static_cast<uint16_t>(text.size());
  block.row_stride = static_cast<uint32_t>(text.size());
  const bool ok = cv_get_universal(block, keep_type, shared, pool);
  // The text belongs to the caller and may not outlive the call, so the block must not keep its
  // address. The rows, columns, size and stride set above remain.
  block.display = nullptr;
  return ok;
}

bool cv_get_universal(universal_field& f, int keep_type, uint8_t* shared, Pool* pool) {
  // Cleared once here, so the class routines only ever have to set it. Dates do not take it
  // because their values are always newly made.
  if (shared) *shared = 0;
  f.value = nullptr;
  switch (f.type) {
    case 11:
      return universal_logic(f, keep_type, shared);
    case 5:
    case 8:
    case 12:
      if (f.num) return universal_number(f, keep_type, shared, pool);
      // A known type whose area is null ends at the same error report as an unknown type.
      break;
    case 1:
    case 2:
      if (f.alpha) return universal_alpha(f, keep_type, shared, pool);
      break;
    case 3:
    case 4:
    case 6:
    case 7:
    case 9:
    case 10:
    case 15:
      if (f.date) return universal_date(f, keep_type, pool);
      break;
    default:
      break;
  }
  sys_err("CV.C", __LINE__, "cv_get_universal() - bad cnv_type");
  return false;
}

}  // namespace vorn
