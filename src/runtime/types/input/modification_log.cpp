// The writer of the modification log: the header line of an operation
// with the record's key, and its field lines.
#include "runtime/types/input/modification_log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_relocate.h"
#include "conversions/conversion_block.h"
#include "conversions/token_lookup.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "runtime/types/input/modification_log_record.h"
#include "runtime/process/process_data.h"

namespace vorn {

namespace {

constexpr const char* kModule = "PIPCF";
constexpr uint8_t kRecordAreaKind = 0;    // the data-list kind of a file's record area
constexpr uint8_t kFieldsByOffsetKey = 3;  // "FL": application, area, record offset

using CfldRec = std::array<uint8_t, kCfldFile.size>;
using ElementRec = std::array<uint8_t, kDelem.size>;

// A failed read of a compiled record or an element: the file's status,
// or that the file is not open.
void report_read(const arb* file, const char* text, int line) {
  if (file) err_report(file->status, text, kModule, line);
  else sys_err(kModule, line, "%s - the file is not open", text);
}

size_t at(const RecordLayout& layout, std::string_view name) { return layout.field(name).offset; }

uint16_t record_offset(const CfldRec& f) { return get_u16(f.data(), at(kCfldFile, "record_offset")); }
std::string_view text_of(const uint8_t* rec, const FieldLayout& f) { return field_text(rec, f); }

// One element's occurrences as the record holds them.
struct Occurrences {
  uint16_t length = 0;  // of one
  uint16_t count = 1;
};
Occurrences occurrences_of(const ElementRec& e) {
  const uint16_t count = get_u16(e.data(), at(kElement, "occurs"));
  return {get_u16(e.data(), at(kElement, "length")), std::max<uint16_t>(count, 1)};
}

// The occurrence byte of a field line: 0 for a field of one occurrence,
// else its number from 1 (a byte: the numbers of occurrences past 255
// show as 255).
uint8_t occurrence_byte(const Occurrences& o, uint32_t index) {
  return o.count == 1 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(index + 1, 255));
}

// The log of one operation of p: what it reads of the compiled process
// (the PCF's application record, file record, key and field records) and
// the line it writes to the log owner's STDMLOG.
class LogWriter {
 public:
  explicit LogWriter(ProcessControl& p) : p_(p) { ready_ = find_log() && find_pcf() && find_fields(); }
  bool ready() const { return ready_; }

  void header(uint8_t operation) {
    MlogLine line;
    line.operation = operation;
    line.application = appl_;
    line.description = std::string(text_of(cfi_.data(), kCfi.field("file_text_23")));
    line.before = key_text();
    write(line);
  }

  // Add and delete: every occurrence of every field, its value shown after.
  void all_fields() {
    for (const CfldRec& f : fields_) {
      ElementRec e{};
      if (!element_of(f, e, "can't locate field delem")) continue;
      const Occurrences o = occurrences_of(e);
      cnv block;
      if (o.length == 0 ||
          !compile(e, std::min<uint32_t>(o.length, kMlogTextWidth), block, "key field conversion failure"))
        continue;
      for (uint32_t i = 0; i < o.count; ++i) {
        const uint8_t* value = address_of(record_offset(f) + i * o.length, o.length);
        if (!value) {
          sys_err(kModule, __LINE__, "can't locate field's internal address");
          break;
        }
        write(field_line(f, o, i, "", shown(block, value)));
      }
    }
  }

  // Change: the occurrences whose bytes differ from the before image,
  // with their old and new values.
  void changed_fields(const uint8_t* before) {
    size_t next = first_difference(before, 0);
    for (const CfldRec& f : fields_) {
      if (next >= record_length_) break;
      ElementRec e{};
      if (!element_of(f, e, "can't locate field delem")) continue;
      const Occurrences o = occurrences_of(e);
      const size_t start = record_offset(f), end = start + size_t{o.length} * o.count;
      // A field before the next difference, or one without a difference
      // of its own (the difference lies between fields), logs nothing.
      if (end <= next || first_difference(before, std::max(start, next)) >= end) continue;
      cnv block;
      if (compile(e, std::min<uint32_t>(o.length, kMlogTextWidth), block, "key field conversion failure"))
        log_changed_occurrences(f, o, before, block);
      next = first_difference(before, end);
    }
  }

 private:
  // The log owner's STDMLOG; a process without a log owner keeps no log.
  bool find_log() {
    ProcessControl* owner = p_.log_owner;
    if (!owner) return false;
    log_ = owner->mod_log;
    if (log_) return true;
    sys_err(kModule, __LINE__, "runtime STDMLOG write failed - the log owner has no STDMLOG file");
    return false;
  }

  // The PCF's application (and its version, from its compiled application
  // record), its area and its compiled file record.
  bool find_pcf() {
    em_ = p_.em ? compiled_of(p_.em) : nullptr;
    if (!em_) {
      sys_err(kModule, __LINE__, "can't locate pcf cap - the process is not compiled");
      return false;
    }
    appl_ = std::string(em_->text("primary_appl"));
    area_ = em_->u32("primary_area");
    std::array<uint8_t, kCap.size> cap{};
    arb* caps = em_->sub(SubFile::AP);
    if (!caps || !read_by_key(caps, 0, reinterpret_cast<const uint8_t*>(appl_.data()), 3, cap.data(), kCap.size)) {
      report_read(caps, "can't locate pcf cap", __LINE__);
      return false;
    }
    ver_ = std::string(text_of(cap.data(), kCap.field("version")));
    uint8_t* slot = p_.pcf_slot ? p_.area(p_.pcf_slot) : nullptr;
    if (!slot || !pi_get_cfi(&p_, FileControl(slot).file_number(), cfi_)) {
      sys_err(kModule, __LINE__, "can't locate pcf cfi");
      return false;
    }
    record_length_ = get_u16(cfi_.data(), cfi_fdb_field("rec_len").offset);
    record_ = pi_find_pass(p_, appl_.c_str(), area_, kRecordAreaKind, 0, nullptr);
    if (record_) return true;
    sys_err(kModule, __LINE__, "can't locate field's internal address");
    return false;
  }

  // The field records of the PCF, in record order.
  bool find_fields() {
    arb* fields = em_->sub(SubFile::FL);
    uint8_t key[7];
    std::memcpy(key, appl_.data(), 3);
    put_u32(key, 3, area_);
    if (!fields || !start_at(fields, kFieldsByOffsetKey, key, sizeof key)) {
      report_read(fields, "can't locate pcf cfld", __LINE__);
      return false;
    }
    CfldRec f{};
    uint16_t length = 0;
    while (read_next_into(fields, f.data(), f.size(), &length) && of_the_pcf(f)) fields_.push_back(f);
    return true;
  }

  bool of_the_pcf(const CfldRec& f) const {
    return std::memcmp(f.data() + at(kCfldFile, "application"), appl_.data(), 3) == 0 &&
           get_u32(f.data(), at(kCfldFile, "area")) == area_;
  }

  bool element_of(const CfldRec& f, ElementRec& e, const char* failure) {
    arb* elements = p_.elements;
    if (elements && read_by_key(elements, 0, f.data() + at(kCfldFile, "name"), 22, e.data(), kElement.size))
      return true;
    report_read(elements, failure, __LINE__);
    return false;
  }

  // A display conversion of the element: alpha texts cut to width, the
  // other types in their own width.
  bool compile(const ElementRec& e, uint32_t width, cnv& block, const char* failure) {
    sitm s;
    cv_bld_sitm(s, e.data(), nullptr, appl_.c_str(), ver_.c_str());
    if (cnv_type_is_alpha(s.data_type)) {
      const uint32_t length = s.token_kind != kCnvNoToken ? s.token_len : s.stored_len;
      s.rows = 1;
      s.columns = std::max<uint32_t>(std::min(length, width), 1);
    }
    if (!cv_cmpl(block, s, nullptr)) {
      err_report(block.status, failure, kModule, __LINE__);
      return false;
    }
    if (cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0)
      block.alpha.token_handle =
          find_token_group(appl_.c_str(), ver_.c_str(), block.alpha.token_kind, block.alpha.domain);
    return true;
  }

  // The value shown through the block, at most 40 characters (a wider
  // display loses its leading blanks first).
  std::string shown(cnv& block, const uint8_t* value) {
    std::string text(block.display_size, ' ');
    block.value = const_cast<uint8_t*>(value);
    block.value_indirect = 0;
    block.address_mode = kCnvAddressDirect;
    block.display = text.data();
    if (!cv_to_ext_complete(block))
      err_report(block.status, "key field conversion failure", kModule, __LINE__);
    if (text.size() > kMlogTextWidth) text.erase(0, std::min(text.find_first_not_of(' '), text.size() - kMlogTextWidth));
    text.resize(std::min(text.size(), kMlogTextWidth));
    return text;
  }

  // The value of length bytes at offset of the record area; null when the
  // data list has no such area or the value would reach past the record.
  uint8_t* address_of(size_t offset, size_t length) {
    if (offset + length > record_length_) return nullptr;
    return pi_find_pass(p_, appl_.c_str(), area_, kRecordAreaKind, static_cast<uint32_t>(offset), nullptr);
  }

  // The record's key: the display forms of the primary key's segments one
  // after the other, each after the text before it without its trailing
  // blanks and a blank that keeps them apart, as long as they fit into 40
  // characters. A text segment is cut to the room left; a segment of
  // another type that does not fit ends the key there.
  std::string key_text() {
    std::string key;
    const kdb* primary = primary_key();
    for (uint8_t s = 0; primary && s < primary->seg_count; ++s) {
      const CfldRec* f = field_at(primary->segs[s].offset);
      ElementRec e{};
      if (!f) {
        sys_err(kModule, __LINE__, "can't locate key segment cfld");
        break;
      }
      if (!element_of(*f, e, "can't locate key segment delem")) break;
      key.erase(key.find_last_not_of(' ') + 1);
      if (!key.empty()) key += ' ';
      const uint32_t room = static_cast<uint32_t>(kMlogTextWidth - key.size());
      cnv block;
      if (room == 0 || !compile(e, room, block, "key segment conversion failure")) break;
      const uint8_t* value = address_of(record_offset(*f), occurrences_of(e).length);
      if (!value) {
        sys_err(kModule, __LINE__, "can't locate key segment internal address");
        break;
      }
      if (block.display_size > room) break;
      key += shown(block, value);
    }
    return key.erase(key.find_last_not_of(' ') + 1);
  }

  // The primary key (key 0) of the PCF, as the loader relocated it.
  const kdb* primary_key() {
    const kdb* keys = pl_file_keys(&p_, get_u16(cfi_.data(), kCfi.field("file_no").offset));
    const uint8_t count = cfi_[cfi_fdb_field("key_count").offset];
    for (uint8_t k = 0; keys && k < count; ++k)
      if (keys[k].key_no == 0) return &keys[k];
    return nullptr;
  }

  // The field that starts at offset, else the last one that starts before
  // it.
  const CfldRec* field_at(uint16_t offset) const {
    const CfldRec* found = nullptr;
    for (const CfldRec& f : fields_)
      if (record_offset(f) <= offset) found = &f;
    return found;
  }

  size_t first_difference(const uint8_t* before, size_t from) const {
    while (from < record_length_ && record_[from] == before[from]) ++from;
    return from;
  }

  void log_changed_occurrences(const CfldRec& f, const Occurrences& o, const uint8_t* before, cnv& block) {
    for (uint32_t i = 0; i < o.count; ++i) {
      const size_t start = record_offset(f) + size_t{i} * o.length;
      if (start + o.length > record_length_) break;
      if (std::memcmp(record_ + start, before + start, o.length) == 0) continue;
      const std::string old_value = shown(block, before + start);
      write(field_line(f, o, i, old_value, shown(block, record_ + start)));
    }
  }

  MlogLine field_line(const CfldRec& f, const Occurrences& o, uint32_t index, std::string before, std::string after) {
    MlogLine line;
    line.operation = mlog_op::kField;
    line.description = std::string(text_of(f.data(), kCfldFile.field("label")));
    line.occurrence = occurrence_byte(o, index);
    line.before = std::move(before);
    line.after = std::move(after);
    return line;
  }

  void write(const MlogLine& line) {
    const MlogImage image = encode_mlog_line(line);
    if (!write_from(log_, image.data(), static_cast<uint16_t>(image.size())))
      err_report(log_->status, "runtime STDMLOG write failed", kModule, __LINE__);
  }

  ProcessControl& p_;
  const CompiledProcess* em_ = nullptr;
  arb* log_ = nullptr;
  std::string appl_, ver_;
  uint32_t area_ = 0;
  CfiRecord cfi_{};
  uint8_t* record_ = nullptr;  // the PCF's record area
  uint16_t record_length_ = 0;
  std::vector<CfldRec> fields_;
  bool ready_ = false;
};

void log_whole_record(ProcessControl& p, uint8_t operation) {
  LogWriter log(p);
  if (!log.ready()) return;
  log.header(operation);
  log.all_fields();
}

}  // namespace

void ml_log_add(ProcessControl& p) { log_whole_record(p, mlog_op::kAdd); }
void ml_log_delete(ProcessControl& p) { log_whole_record(p, mlog_op::kDelete); }

void ml_log_change(ProcessControl& p) {
  LogWriter log(p);
  if (!log.ready()) return;
  const uint8_t* before = p.before_image();
  if (!before) {
    sys_err(kModule, __LINE__, "ml_log_change() - the process has no before image");
    return;
  }
  log.header(mlog_op::kChange);
  log.changed_fields(before);
}

void ml_log_record(ProcessControl& p, RecordChange change) {
  if (!p.log_owner) return;
  switch (change) {
    case RecordChange::kAdded: return ml_log_add(p);
    case RecordChange::kChanged: return ml_log_change(p);
    case RecordChange::kDeleted: return ml_log_delete(p);
  }
}

}  // namespace vorn
