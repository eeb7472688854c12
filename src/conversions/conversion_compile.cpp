// cv_cmpl: a source item compiled into a conversion block (rows and columns
// of the display, the type area), and cv_get_cnv, the block of an element.
#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "conversions/conversion_block.h"
#include "conversions/edit_mask.h"
#include "core/error_report.h"
#include "conversions/token_lookup.h"

namespace vorn {

namespace {

bool given(uint32_t n) { return n != 0 && n != kCnvNotGiven; }

// Rows and columns of an alpha display.
void alpha_shape(const sitm& s, const cnv_window* window, int64_t* rows, int64_t* columns) {
  const int64_t length = s.token_kind != kCnvNoToken ? s.token_len : s.stored_len;
  const int64_t room = window ? static_cast<int64_t>(window->width) - s.column + 1 : 0;
  if (given(s.rows) && given(s.columns)) {
    *rows = s.rows;
    *columns = s.columns;
  } else if (given(s.rows)) {
    *rows = s.rows;
    *columns = (length + s.rows - 1) / s.rows;
    if (window && s.column + *columns > static_cast<int64_t>(window->width)) *columns = room;
  } else if (given(s.columns)) {
    *rows = 1;
    *columns = s.columns;
  } else {
    *rows = 1;
    *columns = window ? std::min(length, room) : length;
  }
}

uint8_t justification_bits(const sitm& s) {
  uint8_t bits = kJustAsIs;
  switch (s.justification) {
    case 1: bits = kJustLeft; break;
    case 2: bits = kJustSpread; break;
    case 3: bits = kJustRight; break;
    case 4: bits = kJustCentre; break;
  }
  if (s.word_wrap) bits |= kJustWordWrap;
  return bits;
}

void alpha_setup(cnv& c, const sitm& s) {
  cnv_alpha_area& a = c.alpha;
  a.mask_kind = 0;
  a.fill = s.fill;
  a.justification = justification_bits(s);
  std::memcpy(a.mask, s.storage_mask, kCnvMaskLen);
  a.always_one = 1;
  a.token_kind = s.token_kind;
  a.token_handle = 0;
  a.token_as_text = s.token_as_text;
  if (s.token_kind != kCnvNoToken || s.token_as_text) {
    a.token_handle = 1;
    std::memcpy(a.token_appl, s.token_appl, sizeof a.token_appl);
    std::memcpy(a.domain, s.domain, sizeof a.domain);
  }
  a.case_byte = s.case_byte;
  a.text_flag = s.text_flag;
}

void logic_setup(cnv& c) {
  std::memcpy(c.logic.language, ctl.language, sizeof c.logic.language);
  std::memcpy(c.logic.yes_no, ctl.yes_no, sizeof c.logic.yes_no);
}

bool fail(cnv& c, uint32_t status) {
  c.status = status;
  return false;
}

}  // namespace

bool cnv_token_store_fits(bool token_number, uint16_t stored_len) {
  return !token_number || stored_len == 1 || stored_len == 2 || stored_len >= 4;
}

bool set_cnv_num(cnv& c, const sitm& s) {
  num_source src;
  src.data_type = s.data_type;
  src.stored_len = s.stored_len;
  src.justification = s.justification;
  src.digits = s.digits;
  src.decimals = s.decimals;
  src.extra_positions = s.extra_positions;
  src.is_signed = s.is_signed;
  src.mask_own = s.mask_own;
  src.null_check = s.null_check;
  src.zero_blank = s.zero_blank;
  src.mask_blank = s.num_mask_blank;
  std::memcpy(src.display_mask, s.display_mask, kNumMaskLen);
  uint16_t columns = 0;
  if (!set_cnv_num(c.num, src, &columns, &c.status)) return false;
  c.rows = 1;
  c.columns = columns;
  return true;
}

bool cv_num_msk(cnv& c) { return cv_num_msk(c.num); }

bool set_cnv_dat(cnv& c, const sitm& s) {
  date_field_source src;
  src.type = s.data_type;
  src.hi = s.digits;
  src.lo = s.decimals;
  src.storage_mask = s.storage_mask;
  src.display_mask = s.display_mask;
  src.display_mask_own = s.mask_own;
  src.entry_screen = s.entry_screen;
  if (set_cnv_dat(&c.date, src, &c.rows, &c.columns, &c.status)) return true;
  c.status = kCnvStatusBadDateMask;
  return false;
}

bool cv_cmpl(cnv& c, const sitm& s, const cnv_window* window) {
  c = cnv{};
  const uint8_t type = s.data_type;
  if (type == 0 || type > 15) return fail(c, kCnvStatusNoConversion);
  int64_t rows = 1, columns = 1;
  if (type == 1 || type == 2) {
    // A token number is stored in 1, 2 or 4 bytes: another length cannot
    // hold it.
    const bool token_number = s.token_kind != kCnvNoToken && !s.token_as_text;
    if (!cnv_token_store_fits(token_number, s.stored_len)) return fail(c, kCnvStatusBadNumType);
    alpha_shape(s, window, &rows, &columns);
    alpha_setup(c, s);
  } else if (cnv_type_is_date(type)) {
    if (!set_cnv_dat(c, s)) return false;
    rows = c.rows;
    columns = c.columns;
  } else if (cnv_type_is_number(type)) {
    if (!set_cnv_num(c, s)) return false;
    rows = c.rows;
    columns = c.columns;
  } else if (type == kCnvTypeLogic) {
    logic_setup(c);
  } else {
    return fail(c, kCnvStatusNoConversion);
  }
  // The display size is a 16-bit word: a larger display (or a shape that
  // makes no sense) cannot be described, and buffers sized from the word
  // would be too small. Each side is bounded first, so that the product
  // cannot overflow.
  if (!cnv_shape_fits(rows, columns)) return fail(c, kCnvStatusNoConversion);
  // The rows lie a window's width apart: an item wider than its window
  // would overlap its own rows (and change detection, which takes the
  // display as rows x columns, would read past the window's buffer).
  if (window && window->width < columns) return fail(c, kCnvStatusNoConversion);
  c.rows = static_cast<int32_t>(rows);
  c.columns = static_cast<int32_t>(columns);
  c.data_type = type;
  c.blank_allowed = s.blank_allowed;
  c.stored_len = s.stored_len;
  c.display_size = static_cast<uint16_t>(rows * columns);
  c.row_stride = window ? window->width : static_cast<uint32_t>(columns);
  c.value_indirect = 1;
  c.status = kCnvStatusOk;
  return true;
}

bool cv_get_cnv(cnv& c, const uint8_t* delem, const char* appl, const char* ver) {
  sitm s;
  if (!cv_bld_sitm(s, delem, nullptr, appl, ver)) {
    sys_err("CV.C", __LINE__, "cv_get_cnv() - bad celem");
    return false;
  }
  if (!cv_cmpl(c, s, nullptr)) {
    sys_err("CV.C", __LINE__, "cv_get_cnv() - bad sitm");
    return false;
  }
  if (cnv_type_is_alpha(c.data_type) && c.alpha.token_handle != 0)
    c.alpha.token_handle = find_token_group(appl, ver, c.alpha.token_kind, c.alpha.domain);
  return true;
}

}  // namespace vorn
