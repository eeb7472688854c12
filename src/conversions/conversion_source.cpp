// cv_bld_sitm: the source item of a conversion block, gathered from a
// compiled element and the ITEM record that places it on an image.
//
// The display mask is the first that is not blank (all blanks or all zero
// bytes) of: the item's mask, the element's default edit mask, for dates the
// default date mask of the application, of the system and a fixed text, and
// last the element's domain mask.
#include <cstring>

#include "conversions/conversion_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_records.h"
#include "core/text_utils.h"

namespace vorn {

DateMaskRecords date_mask_records;

namespace {

// The date mask used when neither the application nor the system has one.
constexpr char kFallbackDateMask[] = "06/05/8877 44:33:22.11 am";

// The frame kind that makes an item of a process of type 9 an entry screen
// (items of process types 1 and 2 always are).
constexpr uint8_t kFrameKindEntry = 14;

const FieldLayout& elem(const char* name) { return kDelem.field(name); }
const FieldLayout& item_field(const char* name) { return kItem.field(name); }

bool flag_is_one(const uint8_t* rec, const FieldLayout& f) { return rec[f.offset] == '1'; }

// The integer positions an item adds to its number's mask (ITEM byte 203).
// The design tools keep the byte as an option character, blank in every
// item they make: a digit gives its value, a byte below the blank is taken
// as the count itself, anything else adds none. Read as a plain count, the
// blank of an ordinary item would widen its number by 32 positions.
uint8_t extra_positions_of(uint8_t option) {
  if (option >= '0' && option <= '9') return static_cast<uint8_t>(option - '0');
  return option < ' ' ? option : 0;
}

void copy_mask(char* to, const uint8_t* rec, const FieldLayout& f) { std::memcpy(to, rec + f.offset, kCnvMaskLen); }

bool blank_mask(const char* mask) { return se_is_blank60(mask); }
bool blank_at(const uint8_t* rec, const FieldLayout& f) {
  return se_is_blank60(reinterpret_cast<const char*>(rec + f.offset));
}

// The date mask of a record's locale area, when the record exists and its
// mask is not blank.
bool locale_date_mask(const uint8_t* record, const RecordLayout& layout, char* mask) {
  if (!record) return false;
  const FieldLayout f = nested(layout.field("locale"), kLocaleArea.field("date_mask"));
  if (blank_at(record, f)) return false;
  std::memcpy(mask, record + f.offset, kCnvMaskLen);
  return true;
}

// The default date mask of the application, else of the system, else the
// fixed text.
void default_date_mask(const char* appl, const char* ver, char* mask) {
  if (date_mask_records.pi_get_appl) {
    const uint8_t* record = date_mask_records.pi_get_appl(appl, ver);
    if (!record) sys_err("CV.C", __LINE__, "cv_bld_sitm - missing dap");
    if (locale_date_mask(record, kAppl, mask)) return;
  }
  if (date_mask_records.pi_get_sysparm &&
      locale_date_mask(date_mask_records.pi_get_sysparm(), kSysparm, mask))
    return;
  std::memset(mask, ' ', kCnvMaskLen);
  std::memcpy(mask, kFallbackDateMask, sizeof kFallbackDateMask - 1);
}

bool entry_screen(const uint8_t* item) {
  if (!item) return false;
  const uint8_t proc_type = item[nested(item_field("image_key"), kImageKey.field("proc_type")).offset];
  const uint8_t frame_kind = item[nested(item_field("image_key"), kImageKey.field("frame_class")).offset];
  return proc_type == 1 || proc_type == 2 || (proc_type == 9 && frame_kind == kFrameKindEntry);
}

// Step 1 and 2: what the element gives, and its token domain.
void from_element(sitm& s, const uint8_t* delem, const uint8_t* item, const char* appl) {
  s.data_type = static_cast<uint8_t>(get_uint(delem, elem("data_type")));
  s.stored_len = static_cast<uint16_t>(get_uint(delem, elem("length")));
  s.word_wrap = flag_is_one(delem, elem("blank_handling"));
  s.case_byte = delem[elem("alpha_option").offset];
  s.fill = delem[elem("pad_char").offset];
  s.digits = delem[elem("digits").offset];
  s.decimals = delem[elem("decimals").offset];
  s.is_signed = flag_is_one(delem, elem("signed"));
  copy_mask(s.storage_mask, delem, elem("edit_mask"));
  s.token_len = static_cast<uint16_t>(get_uint(delem, elem("token_len")));
  if (s.token_len == 0) return;
  // A token field shows the token's text.
  std::memcpy(s.domain, delem + elem("ref_name").offset, sizeof s.domain);
  s.token_kind = 0;
  s.token_as_text = s.data_type != 5;
  s.data_type = 1;
  if (item) std::memcpy(s.token_appl, item + item_field("field_appl").offset, 3);
  else std::memcpy(s.token_appl, appl, 3);
}

// Step 3: placement.
void from_item(sitm& s, const uint8_t* item) {
  if (!item) {
    s.columns = kCnvNotGiven;
    s.blank_allowed = 1;
    s.rows = 1;
    return;
  }
  s.zero_blank = flag_is_one(item, item_field("option_200"));
  s.blank_allowed = flag_is_one(item, item_field("option_57"));
  s.column = static_cast<int32_t>(get_uint(item, item_field("col")));
  s.rows = static_cast<uint32_t>(get_uint(item, item_field("rows")));
  s.columns = static_cast<uint32_t>(get_uint(item, item_field("cols")));
}

// Steps 4 to 7: the display mask.
void choose_display_mask(sitm& s, const uint8_t* delem, const uint8_t* item, const char* appl, const char* ver) {
  std::memset(s.display_mask, ' ', kCnvMaskLen);
  if (item) {
    if (!blank_at(item, item_field("edit_mask"))) copy_mask(s.display_mask, item, item_field("edit_mask"));
    s.mask_own = flag_is_one(item, item_field("option_193"));
    s.extra_positions = extra_positions_of(item[item_field("option_203").offset]);
  } else {
    s.mask_own = 1;
    s.extra_positions = 0;
  }
  if (blank_mask(s.display_mask) && !blank_at(delem, elem("display_mask"))) {
    copy_mask(s.display_mask, delem, elem("display_mask"));
    s.mask_own = 1;
  }
  if (blank_mask(s.display_mask) && s.data_type >= 3 && s.data_type <= 15) {
    if (cnv_type_is_date(s.data_type)) {
      default_date_mask(appl, ver, s.display_mask);
    } else if (cnv_type_is_number(s.data_type)) {
      // The element's own mask area: blank when it defines no edit mask.
      if (blank_at(delem, elem("initial_value")) && item && item[item_field("option_200").offset] == '0')
        s.num_mask_blank = 1;
    }
  }
  if (blank_mask(s.display_mask)) {
    std::memcpy(s.display_mask, s.storage_mask, kCnvMaskLen);
    s.mask_own = 1;
  }
}

}  // namespace

bool cv_bld_sitm(sitm& s, const uint8_t* delem, const uint8_t* item, const char* appl, const char* ver) {
  s = sitm{};
  from_element(s, delem, item, appl);
  from_item(s, item);
  choose_display_mask(s, delem, item, appl, ver);
  s.entry_screen = entry_screen(item);
  const uint8_t element_type = static_cast<uint8_t>(get_uint(delem, elem("data_type")));
  if (element_type == 1 || element_type == 13) {
    s.justification = delem[elem("justification").offset];
    s.text_flag = !s.entry_screen;
  } else {
    s.justification = item && flag_is_one(item, item_field("option_194")) ? 2 : 0;
  }
  s.null_check = delem[elem("null_value").offset] != ' ';
  return true;
}

}  // namespace vorn
