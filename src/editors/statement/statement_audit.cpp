/*
 * Writes into a statement record who added or last changed it and when, and turns those stamps
 * back into a line of text. Both stamping functions put the run's day, time and user at fixed
 * offsets of the record; se_audit_str reads the same offsets and passes day and time to a date
 * writer. se_audit_date_writer builds that writer from an application's date mask, which the
 * writer carries with it from then on.
 */
#include "editors/statement/statement_audit.h"

#include <cstring>

#include "conversions/conversion_block.h"
#include "conversions/date_conversion.h"
#include "conversions/date_mask.h"
#include "core/bytes.h"
#include "core/record_layout.h"
#include "editors/statement/editor_commands.h"
#include "session/system_params.h"

namespace vorn {

namespace {

constexpr size_t kAdded = 56, kChanged = 64, kAddedBy = 72, kChangedBy = 75;
constexpr int kUserRoom = 8;
constexpr uint8_t kAllDateElements = 8;  // century down to hundredths  // " by " and a user id, with a blank to spare

uint32_t word(const dstmt& s, size_t at) { return get_u32(s.bytes.data(), at); }

// When the date cannot be written, the text is empty and ok false; the too-long message leaves ok
// true. With width 30, "Changed " and a 14-character date take 22 and leave exactly 8, so the user
// follows; a 15-character date leaves 7 and gives the message.
std::string with_stamp(const char* label, uint32_t day, uint32_t time, const char* user,
                       const AuditDateText& date, int width, bool& ok) {
  std::string when;
  ok = date(day, time, when);
  if (!ok) return {};
  std::string text = label + when;
  if (width - static_cast<int>(text.size()) < kUserRoom) return "Date format is too long";
  text += " by ";
  text.append(user, 3);
  return text;
}

}  // namespace

void se_audit_add(const AuditStamp& run, dstmt& stmt) {
  uint8_t* b = stmt.bytes.data();
  put_u32(b, kAdded, run.day);
  put_u32(b, kAdded + 4, run.time);
  put_u32(b, kChanged, kNoAuditDate);
  put_u32(b, kChanged + 4, kNoAuditDate);
  std::memcpy(b + kAddedBy, run.user, 3);
  std::memset(b + kChangedBy, ' ', 3);
}

void se_audit_chg(const AuditStamp& run, dstmt& stmt) {
  // Equal day and time mean that this same run added the statement, so its change date stays at
  // none.
  if (word(stmt, kAdded) == run.day && word(stmt, kAdded + 4) == run.time) return;
  uint8_t* b = stmt.bytes.data();
  put_u32(b, kChanged, run.day);
  put_u32(b, kChanged + 4, run.time);
  std::memcpy(b + kChangedBy, run.user, 3);
}

bool se_audit_str(uint16_t mode, const dstmt& stmt, const AuditDateText& date, int width, std::string& out) {
  out.clear();
  const auto* b = reinterpret_cast<const char*>(stmt.bytes.data());
  bool ok = true;
  if (mode == sel_mode::kAuditAdded) {
    if (word(stmt, kAdded) == kNoAuditDate)
      out = "Added prior to version 2.0";
    else
      out = with_stamp("Added ", word(stmt, kAdded), word(stmt, kAdded + 4), b + kAddedBy, date, width, ok);
  } else if (mode == sel_mode::kAuditChanged && word(stmt, kChanged) != kNoAuditDate) {
    out = with_stamp("Changed ", word(stmt, kChanged), word(stmt, kChanged + 4), b + kChangedBy, date, width, ok);
  }
  // Cutting comes before trimming, because the cut can leave a blank at the end; a short user id
  // leaves blanks there too.
  if (static_cast<int>(out.size()) > width) out.resize(static_cast<size_t>(width));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return ok;
}

AuditDateText se_audit_date_writer(const char* appl, const char* ver) {
  char mask[kDateMaskMax];
  std::memset(mask, ' ', sizeof mask);
  ut_get_date_msk(appl, ver, mask);
  const std::string kept(mask, sizeof mask);
  // The mask is captured by value, since the local array is gone by the time the writer is called.
  return [kept](uint32_t day, uint32_t time, std::string& out) {
    // The stamps are a binary date and time: the day number, then the
    // hundredths of the day, shown through the application's mask over the
    // elements that mask holds.
    char stored[kDateMaskMax], shown[kDateMaskMax];
    std::memcpy(stored, kept.data(), kDateMaskMax);
    std::memcpy(shown, kept.data(), kDateMaskMax);
    date_desc probe;
    probe.mask = stored;
    probe.mask_len = kDateMaskMax;
    probe.type = kDateCompileBinary;
    probe.hi = kAllDateElements;
    probe.lo = 1;
    if (cv_cmpl_date_msk(&probe) == 0) return false;
    // Compiling gets a writable mask and may alter it, so the plain one is put back before it
    // serves as the storage mask; hi and lo are taken as the compile left them.
    std::memcpy(stored, kept.data(), kDateMaskMax);
    date_field_source field;
    field.type = kDateBinary;
    field.hi = probe.hi;
    field.lo = probe.lo;
    field.storage_mask = stored;
    field.display_mask = shown;
    cnv block;
    uint32_t status = 0;
    if (!set_cnv_dat(&block.date, field, &block.rows, &block.columns, &status) || block.columns < 1) return false;
    uint32_t value[2] = {day, time};
    std::string display(static_cast<size_t>(block.columns), ' ');
    block.data_type = kDateBinary;
    block.value = value;
    block.stored_len = sizeof value;
    block.display_size = static_cast<uint16_t>(block.columns);
    block.display = display.data();
    if (!cv_to_ext(block)) return false;
    while (!display.empty() && display.back() == ' ') display.pop_back();
    out = display;
    return true;
  };
}

}  // namespace vorn
