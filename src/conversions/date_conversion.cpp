/*
 * Turns date fields between their stored form and display text, using masks compiled beforehand
 * into a block's date area. set_cnv_dat fills that area once, and the two converters then only
 * read it. Each conversion builds two descriptors over the same area, reads one side into its
 * eight date elements, copies these to the other descriptor and writes from there. The area must
 * therefore be set up successfully before either converter runs.
 */
#include "conversions/date_conversion.h"

#include <cstring>

#include "core/control_block.h"
#include "conversions/date_mask.h"
#include "conversions/date_stored_forms.h"
#include "core/error_report.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

// Consulted only while a mask is being compiled, so changing it leaves areas that are already set
// up as they were.
DateMaskMessage g_mask_message = nullptr;

// A mask counts as blank when it is all blanks or all zero bytes.
bool mask_is_blank(const char* mask) {
  // The null test comes first because the other two read kDateMaskMax characters.
  return !mask || ut_all_chr(mask, ' ', kDateMaskMax) || ut_all_chr(mask, '\0', kDateMaskMax);
}

// Copies the field's mask, or message 760's text when it is blank, and
// compiles it for the type and range. Returns what the compilation returns.
int compile_field_mask(const char* source, uint8_t type, uint8_t hi, uint8_t lo, bool ampm_allowed,
                       char* compiled, date_desc* desc) {
  if (mask_is_blank(source)) {
    // The source must fill the whole buffer, since mask_len below is set to its full size.
    if (g_mask_message) g_mask_message(compiled);
    else std::memcpy(compiled, ctl.date_mask, kDateMaskMax);
  } else {
    std::memcpy(compiled, source, kDateMaskMax);
  }
  // The descriptor points into the caller's area, so the mask bytes stay there after the local
  // descriptor is gone. Length, range and flags live only in the descriptor, and the caller has to
  // copy them out after the compilation.
  desc->mask = compiled;
  desc->mask_len = kDateMaskMax;
  desc->hi = hi;
  desc->lo = lo;
  desc->type = type;
  desc->h24 = ampm_allowed ? 1 : 0;
  return cv_cmpl_date_msk(desc);
}

}  // namespace

// Returns the previous source so that a caller can put it back later.
DateMaskMessage set_date_mask_message(DateMaskMessage source) {
  DateMaskMessage old = g_mask_message;
  g_mask_message = source;
  return old;
}

bool set_cnv_dat(cnv_date_area* area, const date_field_source& field, int32_t* rows, int32_t* columns,
                 uint32_t* status) {
  std::memset(area, 0, sizeof *area);
  area->hi = field.hi;
  area->lo = field.lo;
  area->fixed_width = field.entry_screen;

  date_desc stored;
  const int length = compile_field_mask(field.storage_mask, field.type, field.hi, field.lo, true,
                                        area->stored_mask, &stored);
  if (stored.hi != field.hi || stored.lo != field.lo)
    sys_err("CVDAT", __LINE__, "set_cnv_dat() - mask and hi/lo out of sync");
  area->stored_mask_len = static_cast<uint8_t>(stored.mask_len);
  area->stored_julian = stored.julian;
  area->stored_h24 = stored.h24;

  date_desc display;
  // Compiled as character text whatever the stored type is, with the same range as the stored side
  // so that both describe the same elements.
  const int width = compile_field_mask(field.display_mask, kDateCompileChar, field.hi, field.lo,
                                       !field.display_mask_own, area->display_mask, &display);
  area->display_mask_len = static_cast<uint8_t>(display.mask_len);
  area->display_julian = display.julian;
  area->display_h24 = display.h24;

  *rows = 1;
  *columns = width;
  // Rows, columns and the area are already filled in on failure; status is written only here, so
  // success leaves its old value.
  if (length == 0 || width == 0) {
    *status = kCnvStatusBadDateMask;
    return false;
  }
  return true;
}

void dat_disp_desc(date_desc* desc, const cnv_date_area& area, char* display, uint16_t display_size) {
  desc->length = display_size;
  desc->data = display;
  // The conversions only read a compiled mask.
  desc->mask = const_cast<char*>(area.display_mask);
  desc->mask_len = area.display_mask_len;
  desc->hi = area.hi;
  desc->lo = area.lo;
  desc->type = area.display_julian ? kDateCharJulian : kDateChar;
  desc->julian = area.display_julian;
  desc->h24 = area.display_h24;
  desc->fixed_width = area.fixed_width;
  desc->display_side = 1;
}

// fixed_width can stay 0 because ston_date treats every descriptor without display_side as fixed
// width. The flag also decides how full names are read: by their own length here, but padded to
// ten characters on the display side.
void dat_stored_desc(date_desc* desc, const cnv_date_area& area, uint8_t type, uint16_t length, void* value) {
  desc->length = length;
  desc->data = value;
  desc->mask = const_cast<char*>(area.stored_mask);
  desc->mask_len = area.stored_mask_len;
  desc->hi = area.hi;
  desc->lo = area.lo;
  desc->type = type;
  desc->julian = area.stored_julian;
  desc->h24 = area.stored_h24;
  desc->fixed_width = 0;
  desc->display_side = 0;
}

bool dat_itoe(const cnv_date_area& area, uint8_t address_mode, const date_stored_value& stored, char* display,
              uint16_t display_size, uint32_t* status) {
  date_desc shown;
  dat_disp_desc(&shown, area, display, display_size);
  // These two modes do not touch the stored value, so its address may be null.
  if (address_mode == kCnvAddressNoValue) {
    date_set_null(shown.date);
  } else if (address_mode == kCnvAddressUnknown) {
    date_set_unknown(shown.date);
  } else {
    date_desc value;
    dat_stored_desc(&value, area, stored.type, stored.length, stored.data);
    if (cv_ntos_date(&value)) std::memcpy(shown.date, value.date, 8);
    else date_set_unknown(shown.date);
  }
  if (!cv_ston_date(&shown)) {
    *status = kCnvStatusDateConversion;
    return false;
  }
  return true;
}

bool dat_etoi(const cnv_date_area& area, const char* display, uint16_t display_size, const date_stored_value& stored,
              uint32_t* status) {
  date_desc shown;
  // Reading never writes the display text.
  dat_disp_desc(&shown, area, const_cast<char*>(display), display_size);
  date_desc value;
  dat_stored_desc(&value, area, stored.type, stored.length, stored.data);
  // The text is read completely before anything is stored, so text that does not read leaves the
  // stored value unchanged.
  if (!cv_ntos_date(&shown)) {
    *status = kCnvStatusDateConversion;
    return false;
  }
  std::memcpy(value.date, shown.date, 8);
  if (!cv_ston_date(&value)) {
    *status = kCnvStatusDateConversion;
    return false;
  }
  return true;
}

}  // namespace vorn
