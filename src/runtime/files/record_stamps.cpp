/*
 * Puts the user id and the current date into a record just before it is written. stamp_record
 * fetches both from the runtime services, internal_date turns the clock's two numbers into the
 * internal date, and stamp_date converts that into the stored form of each date field. Both
 * conversions work through a date_desc, whose data pointer leads to the stored form and whose date
 * member holds the internal one.
 */
#include "runtime/files/record_stamps.h"

#include <array>
#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "conversions/date_stored_forms.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_services.h"
#include "runtime/process/runtime_environment.h"

namespace vorn {

namespace {

constexpr uint32_t kCreatedDate = 0, kChangedDate = 1;

int32_t user_field(const uint8_t* em, const char* field) {
  return static_cast<int32_t>(get_u32(em, kEmControl.field(field).offset));
}

void stamp_user(uint8_t* record, int32_t offset, const char* user) {
  // Exactly three characters are copied, with no terminator, so the byte after the field is not
  // touched.
  if (offset >= 0) std::memcpy(record + offset, user, 3);
}

// Stores the date through date stamp i of the control block; false when
// the field cannot take it.
bool stamp_date(const uint8_t* em, uint32_t i, uint8_t* record, const int8_t* date) {
  const int32_t offset = static_cast<int32_t>(get_u32(em, em_date_stamp_field(i, "offset").offset));
  // A field that is not named counts as stamped, so that its absence is not reported as a bad
  // date.
  if (offset < 0) return true;
  // The mask is the compiled process's; the conversion gets its own copy.
  std::array<char, kDateMaskMax> mask{};
  std::memcpy(mask.data(), em + em_date_stamp_field(i, "mask").offset, mask.size());
  const FieldLayout elements = em_date_stamp_field(i, "element_bytes");
  date_desc d;
  d.data = record + offset;
  d.length = get_u16(em, em_date_stamp_field(i, "length").offset);
  d.mask = mask.data();
  d.mask_len = get_u16(em, em_date_stamp_field(i, "mask_length").offset);
  d.hi = em[elements.at(0).offset];
  d.lo = em[elements.at(1).offset];
  d.type = em[em_date_stamp_field(i, "mask_byte").offset];
  d.h24 = 1;
  std::memcpy(d.date, date, sizeof d.date);
  return cv_ston_date(&d);
}

}  // namespace

// The two numbers are laid out as eight bytes, the day first, and read as one binary date. The
// output is written only on success.
bool internal_date(uint32_t day, uint32_t hundredths, int8_t* date) {
  uint8_t words[8];
  put_u32(words, 0, day);
  put_u32(words, 4, hundredths);
  date_desc d;
  d.data = words;
  d.length = sizeof words;
  d.hi = kCentury;
  d.lo = kHundredths;
  d.type = kDateBinary;
  if (!cv_ntos_date(&d)) return false;
  std::memcpy(date, d.date, sizeof d.date);
  return true;
}

void stamp_record(const ProcessControl& p, uint8_t* record, StampKind kind, const char* routine) {
  if (!p.em || !record) return;
  const uint8_t* em = compiled_of(p.em)->block.data();
  const RuntimeServices& services = runtime_services_in_use();
  char user[3];
  services.user_id(user);
  if (kind == StampKind::kAdd) stamp_user(record, user_field(em, "user_stamp_164"), user);
  stamp_user(record, user_field(em, "user_stamp_168"), user);

  uint32_t day = 0, hundredths = 0;
  services.now(&day, &hundredths);
  int8_t date[8] = {};
  const bool known = internal_date(day, hundredths, date);
  // A rewrite counts the created date as done without touching it. When the clock gives no valid
  // date, neither date field is written, but the user ids already are.
  const bool created = kind != StampKind::kAdd || (known && stamp_date(em, kCreatedDate, record, date));
  const bool changed = known && stamp_date(em, kChangedDate, record, date);
  if (!created || !changed) sys_err("PIPCF", __LINE__, "%s() - bad stamp date", routine);
}

}  // namespace vorn
