/*
 * Writes two STDHSUB lines for the range field of a break level: its label, then its value in
 * display form. fill_osub recreates the file and drives a RangeField through find, find_element
 * and shown, in that order, because each step uses records or keys that an earlier one filled. The
 * field and its value come from the process p, while the file belongs to the report owner's state.
 * The first failure is reported and ends the work, and a line already written stays in the file.
 */
#include "runtime/output/subheading_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "compiler/loader/compiled_process.h"
#include "conversions/conversion_area.h"
#include "conversions/conversion_block.h"
#include "conversions/token_lookup.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/level_breaks.h"
#include "runtime/output/output_state.h"
#include "runtime/output/report_work_files.h"
#include "runtime/process_data.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr uint8_t kRecordAreaKind = 0;     // the data-list kind of a file's record area
constexpr uint32_t kShownAnyway = 200050;  // a number too wide for its display: shown as "?"
constexpr uint8_t kElementAccess = 1, kElementShare = 15;  // read only, shared with every user

using CfldRec = std::array<uint8_t, kCfldFile.size>;
using ElementRec = std::array<uint8_t, kDelem.size>;

size_t at(const RecordLayout& layout, std::string_view name) { return layout.field(name).offset; }

bool write_text(ProcessControl& p, std::string_view text) {
  arb* file = output_state(report_owner(p)).stdhsub;
  const StdhsubRecord r = stdhsub_record(text);
  if (file && write_from(file, r.data(), r.size())) return true;
  // Without a file there is no status to pass on, so 0 is reported.
  err_report(file ? file->status : 0, "fill_osub() - runtime STDHSUB write failed", kModule, __LINE__);
  return false;
}

// The range field of one level, as the process compiled it.
class RangeField {
 public:
  RangeField(ProcessControl& p, uint16_t level) : p_(p), em_(p.em ? compiled_of(p.em) : nullptr) {
    // The key is the application in 3 bytes and the field name in 22. A level beyond the process's
    // breaks leaves it blank, so nothing is read past the table.
    std::memset(key_, ' ', sizeof key_);
    if (level < p.breaks.size()) std::memcpy(key_, p.breaks[level].data() + level_break::kAppl, sizeof key_);
    // A stored occurrence of 0 counts as 1, which keeps occurrence_ - 1 from going below zero in
    // the offset.
    if (level < p.breaks.size()) occurrence_ = std::max<uint16_t>(get_u16(p.breaks[level].data(), level_break::kOccurrence), 1);
  }

  // Must succeed before the other steps: it fills cfld_, and it proves em_ is not null, which
  // find_element relies on without a check of its own.
  bool find() {
    arb* fields = em_ ? em_->sub(SubFile::FL) : nullptr;
    if (fields && read_by_key(fields, 0, key_, sizeof key_, cfld_.data(), kCfldFile.size)) return true;
    // key_ has no closing NUL, so the precision of 22 is what ends the printed name.
    sys_err(kModule, __LINE__, "fill_osub() - can't find range field %.22s", reinterpret_cast<const char*>(key_ + 3));
    return false;
  }

  std::string description() const { return std::string(field_text(cfld_.data(), kCfldFile.field("label"))); }

  // The element from the dictionary of the field's application (its
  // ELEMENT file open for the time of the read).
  bool find_element() {
    std::array<uint8_t, kCap.size> cap{};
    arb* caps = em_->sub(SubFile::AP);
    // The application's record in the compiled process gives the version, which is needed to
    // choose the ELEMENT file and later the tokens.
    if (!caps || !read_by_key(caps, 0, key_, 3, cap.data(), kCap.size)) {
      sys_err(kModule, __LINE__, "fill_osub() - can't locate range field's cap record");
      return false;
    }
    version_ = std::string(field_text(cap.data(), kCap.field("version")));
    const std::string_view appl(reinterpret_cast<const char*>(key_), 3);
    SysFileDesc d;
    if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, version_) ||
        !fm_open(d.fd, ctl.family_level, 0, kElementAccess, kElementShare)) {
      err_report(d.fd.status, "fill_osub() - can't open range field's delem file", kModule, __LINE__);
      return false;
    }
    arb* elements = d.fd.arb;
    const bool found = read_by_key(elements, 0, key_ + 3, 22, element_.data(), kElement.size);
    if (!found) err_report(elements->status, "fill_osub() - can't locate range field's delem record", kModule, __LINE__);
    // The file is closed whether or not the element was found. A failed close is only reported;
    // the record is already in element_, so the result stands.
    if (!fm_close(elements, 0)) err_report(elements->status, "fill_osub() - can't close range field's delem file", kModule, __LINE__);
    return found;
  }

  // The value in display form: 255 characters at most, alpha values in
  // their own length.
  bool shown(std::string& text) {
    const std::string appl(reinterpret_cast<const char*>(key_), 3);
    sitm s;
    cv_bld_sitm(s, element_.data(), nullptr, appl.c_str(), version_.c_str());
    if (cnv_type_is_alpha(s.data_type)) {
      // A field with tokens shows the token's text, so the token length decides the width instead
      // of the stored length.
      const uint32_t length = s.token_kind != kCnvNoToken ? s.token_len : s.stored_len;
      s.rows = 1;
      // Forces alpha values onto one line that fits a record: a length of 300 becomes 255, and 0
      // becomes 1.
      s.columns = std::clamp<uint32_t>(length, 1, kStdhsubSize);
    }
    cnv block;
    // A display wider than one STDHSUB record counts as a failure, even if the block could be
    // built.
    if (!cv_cmpl(block, s, nullptr) || block.display_size > kStdhsubSize) {
      err_report(block.status, "fill_osub() - can't cnv_blk for range field", kModule, __LINE__);
      return false;
    }
    // A token handle set in the block is replaced by the token group looked up for this
    // application and version, before the conversion uses it.
    if (cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0)
      block.alpha.token_handle = find_token_group(appl.c_str(), version_.c_str(), block.alpha.token_kind, block.alpha.domain);
    const uint16_t length = get_u16(element_.data(), at(kElement, "length"));
    // Occurrences lie one after another from the field's offset: with offset 40, length 10 and
    // occurrence 3 the value starts at 40 + 10 * 2 = 60.
    const uint32_t offset = get_u16(cfld_.data(), at(kCfldFile, "record_offset")) + uint32_t{length} * (occurrence_ - 1);
    uint8_t* value = pi_find_pass(p_, appl.c_str(), get_u32(cfld_.data(), at(kCfldFile, "area")), kRecordAreaKind,
                                  offset, nullptr);
    if (!value) {
      sys_err(kModule, __LINE__, "fill_osub() - can't locate range field's internal value");
      return false;
    }
    // The text gets its full size before its address goes into the block, since the conversion
    // writes straight into it and a later resize could move it.
    text.assign(block.display_size, ' ');
    block.value = value;
    block.value_indirect = 0;
    block.address_mode = kCnvAddressDirect;
    block.display = text.data();
    if (cv_to_ext(block) || block.status == kShownAnyway) return true;
    err_report(block.status, "fill_osub() - can't produce range field's external value", kModule, __LINE__);
    return false;
  }

 private:
  ProcessControl& p_;
  const CompiledProcess* em_;
  uint8_t key_[25];
  uint16_t occurrence_ = 1;
  CfldRec cfld_{};
  ElementRec element_{};
  std::string version_;
};

}  // namespace

// Short text is padded with blanks and long text is cut at the record size, so a record is always
// full and has no NUL.
StdhsubRecord stdhsub_record(std::string_view text) {
  StdhsubRecord r;
  r.fill(' ');
  std::memcpy(r.data(), text.data(), std::min(text.size(), r.size()));
  return r;
}

bool fill_osub(ProcessControl& p, uint16_t level) {
  ProcessControl& owner = report_owner(p);
  // Without a report block there is no work level to take, so the file is made at the family
  // level.
  const uint32_t work_level = owner.report ? owner.report->work_level : ctl.family_level;
  if (!recreate_report_file(output_state(owner).stdhsub, "STDHSUB", kStdhsubSize, work_level, 0,
                            "runtime STDHSUB file create failed"))
    return false;
  RangeField field(p, level);
  // The label is written before the element is looked up, so it is in the file even when the
  // dictionary or the value then fails.
  if (!field.find() || !write_text(p, field.description()) || !field.find_element()) return false;
  std::string value;
  return field.shown(value) && write_text(p, value);
}

}  // namespace vorn
