#include "runtime/report/output/subheading_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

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
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "runtime/process/level_breaks.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_work_files.h"
#include "runtime/process/process_data.h"
#include "runtime/report/report_block.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr uint8_t kRecordAreaKind = 0;     // the data-list kind of a file's record area
constexpr uint8_t kElementAccess = 1, kElementShare = 15;  // read only, shared with every user

using CfldRec = std::array<uint8_t, kCfldFile.size>;
using ElementRec = std::array<uint8_t, kDelem.size>;

size_t at(const RecordLayout& layout, std::string_view name) { return layout.field(name).offset; }

bool write_text(ProcessControl& p, std::string_view text) {
  arb* file = output_state(report_owner(p)).stdhsub;
  const StdhsubRecord r = stdhsub_record(text);
  if (file && write_from(file, r.data(), r.size())) return true;
  err_report(file ? file->status : 0, "fill_osub() - runtime STDHSUB write failed", kModule, __LINE__);
  return false;
}

// The ELEMENT file of one application's dictionary, open (read only) for
// as long as the object lives.
class ElementFile {
 public:
  ElementFile(std::string_view appl, std::string_view version) {
    if (!fd_element(d_.fd, KeyArray(d_.keys), SegArray(d_.segs), appl, version) ||
        !fm_open(d_.fd, ctl.family_level, 0, kElementAccess, kElementShare)) {
      err_report(d_.fd.status, "fill_osub() - can't open range field's delem file", kModule, __LINE__);
      return;
    }
    file_ = d_.fd.arb;
  }
  ~ElementFile() {
    if (file_ && !fm_close(file_, 0)) err_report(file_->status, "fill_osub() - can't close range field's delem file", kModule, __LINE__);
  }
  ElementFile(const ElementFile&) = delete;
  ElementFile& operator=(const ElementFile&) = delete;

  bool open() const { return file_ != nullptr; }
  // The element of a field name (22 characters); false when there is none.
  bool read(const uint8_t* name, ElementRec& out) const {
    return file_ && read_by_key(file_, 0, name, 22, out.data(), kElement.size);
  }
  uint32_t status() const { return file_ ? file_->status : d_.fd.status; }

 private:
  SysFileDesc d_;
  arb* file_ = nullptr;
};

// The version of an application's dictionary, from the process's compiled
// applications; empty when the process has none of that application.
std::string dictionary_version(const CompiledProcess* em, std::string_view appl) {
  std::array<uint8_t, kCap.size> cap{};
  arb* caps = em ? em->sub(SubFile::AP) : nullptr;
  if (!caps || appl.size() < 3 || !read_by_key(caps, 0, reinterpret_cast<const uint8_t*>(appl.data()), 3, cap.data(), kCap.size))
    return {};
  return std::string(field_text(cap.data(), kCap.field("version")));
}

// A value in display form through the element's own edit: 255 characters
// at most, alpha values in their own length. False after a reported
// failure (the messages given).
bool display_text(const uint8_t* element, std::string_view appl, std::string_view version, const uint8_t* value,
                  std::string& text, const char* no_block, const char* no_text) {
  const std::string a(appl), v(version);
  sitm s;
  cv_bld_sitm(s, element, nullptr, a.c_str(), v.c_str());
  if (cnv_type_is_alpha(s.data_type)) {
    const uint32_t length = s.token_kind != kCnvNoToken ? s.token_len : s.stored_len;
    s.rows = 1;
    s.columns = std::clamp<uint32_t>(length, 1, kStdhsubSize);
  }
  cnv block;
  if (!cv_cmpl(block, s, nullptr) || block.display_size > kStdhsubSize) {
    err_report(block.status, no_block, kModule, __LINE__);
    return false;
  }
  if (cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0)
    block.alpha.token_handle = find_token_group(a.c_str(), v.c_str(), block.alpha.token_kind, block.alpha.domain);
  text.assign(block.display_size, ' ');
  block.value = const_cast<uint8_t*>(value);
  block.value_indirect = 0;
  block.address_mode = kCnvAddressDirect;
  block.display = text.data();
  if (cv_to_ext_complete(block)) return true;
  err_report(block.status, no_text, kModule, __LINE__);
  return false;
}

// The range field of one level, as the process compiled it.
class RangeField {
 public:
  RangeField(ProcessControl& p, uint16_t level) : p_(p), em_(p.em ? compiled_of(p.em) : nullptr) {
    std::memset(key_, ' ', sizeof key_);
    if (level < p.breaks.size()) std::memcpy(key_, p.breaks[level].data() + level_break::kAppl, sizeof key_);
    if (level < p.breaks.size()) occurrence_ = std::max<uint16_t>(get_u16(p.breaks[level].data(), level_break::kOccurrence), 1);
  }

  bool find() {
    arb* fields = em_ ? em_->sub(SubFile::FL) : nullptr;
    if (fields && read_by_key(fields, 0, key_, sizeof key_, cfld_.data(), kCfldFile.size)) return true;
    sys_err(kModule, __LINE__, "fill_osub() - can't find range field %.22s", reinterpret_cast<const char*>(key_ + 3));
    return false;
  }

  std::string description() const { return std::string(field_text(cfld_.data(), kCfldFile.field("label"))); }

  // The element from the dictionary of the field's application.
  bool find_element() {
    version_ = dictionary_version(em_, appl());
    if (version_.empty()) {
      sys_err(kModule, __LINE__, "fill_osub() - can't locate range field's cap record");
      return false;
    }
    const ElementFile elements(appl(), version_);
    if (!elements.open()) return false;
    if (elements.read(key_ + 3, element_)) return true;
    err_report(elements.status(), "fill_osub() - can't locate range field's delem record", kModule, __LINE__);
    return false;
  }

  // The value in display form.
  bool shown(std::string& text) {
    const uint16_t length = get_u16(element_.data(), at(kElement, "length"));
    const uint32_t offset = get_u16(cfld_.data(), at(kCfldFile, "record_offset")) + uint32_t{length} * (occurrence_ - 1);
    const std::string a(appl());
    value_ = pi_find_pass(p_, a.c_str(), get_u32(cfld_.data(), at(kCfldFile, "area")), kRecordAreaKind, offset, nullptr);
    if (!value_) {
      sys_err(kModule, __LINE__, "fill_osub() - can't locate range field's internal value");
      return false;
    }
    return display_text(element_.data(), appl(), version_, value_, text, "fill_osub() - can't cnv_blk for range field",
                        "fill_osub() - can't produce range field's external value");
  }

  std::string_view appl() const { return {reinterpret_cast<const char*>(key_), 3}; }
  const ElementRec& element() const { return element_; }
  const std::string& version() const { return version_; }
  // The range value as shown() found it in the process's data areas.
  const uint8_t* value() const { return value_; }
  uint16_t value_length() const { return get_u16(element_.data(), at(kElement, "length")); }

 private:
  ProcessControl& p_;
  const CompiledProcess* em_;
  uint8_t key_[25];
  uint16_t occurrence_ = 1;
  CfldRec cfld_{};
  ElementRec element_{};
  std::string version_;
  const uint8_t* value_ = nullptr;
};

// The fields of the record the range field's element looks up (its lookup
// file read by the range value): one text each, in the order of the
// process's compiled fields.
class LookupFields {
 public:
  LookupFields(ProcessControl& p, const RangeField& range)
      : p_(p), em_(p.em ? compiled_of(p.em) : nullptr), range_(range) {}

  // False after a reported failure; true also when the element names no
  // lookup file or the lookup record does not exist (no texts then).
  bool collect(std::vector<std::string>& texts) {
    const uint8_t* e = range_.element().data();
    const std::string_view appl = field_text(e, kElement.field("lookup_appl"));
    if (appl.find_first_not_of(' ') == std::string_view::npos) return true;
    appl_ = std::string(appl.substr(0, 3));
    appl_.resize(3, ' ');
    if (!find_file(field_text(e, kElement.field("lookup_file")))) return false;
    version_ = appl_ == range_.appl() ? range_.version() : dictionary_version(em_, appl_);
    if (version_.empty()) {
      sys_err(kModule, __LINE__, "fill_osub() - can't locate lookup field's cap record");
      return false;
    }
    const ElementFile elements(appl_, version_);
    if (!elements.open()) return false;
    bool found = false;
    if (!read_record(elements, e + kElement.field("lookup_field").offset, found)) return false;
    return !found || field_texts(elements, texts);
  }

 private:
  // The lookup file's compiled record and its open access block.
  bool find_file(std::string_view name) {
    arb* files = em_ ? em_->sub(SubFile::FI) : nullptr;
    std::memcpy(cfi_.data() + cfi_fdb_field("appl").offset, appl_.data(), 3);
    std::memset(cfi_.data() + cfi_fdb_field("name").offset, ' ', 8);
    std::memcpy(cfi_.data() + cfi_fdb_field("name").offset, name.data(), std::min<size_t>(name.size(), 8));
    uint8_t* control = files && read_by_record_key(files, kCfiKeyByName, cfi_.data(), kCfi.size)
                           ? p_.area(get_u32(cfi_.data(), kCfi.field("control_ref").offset))
                           : nullptr;
    file_ = control ? FileControl(control).main() : nullptr;
    if (file_) return true;
    sys_err(kModule, __LINE__, "can't locate lookup file");
    return false;
  }

  // The lookup record of the range value, by the lookup field's key.
  bool read_record(const ElementFile& elements, const uint8_t* field, bool& found) {
    ElementRec lookup{};
    if (!elements.read(field, lookup)) {
      err_report(elements.status(), "fill_osub() - can't locate lookup field's delem record", kModule, __LINE__);
      return false;
    }
    const auto key_number = lookup[at(kElement, "key_no")];
    const uint16_t key_length = get_u16(lookup.data(), at(kElement, "length"));
    // The key is taken from the range value: a longer key would read past it.
    if (key_length > range_.value_length()) {
      sys_err(kModule, __LINE__, "fill_osub() - lookup key longer than the range field");
      return false;
    }
    record_.assign(std::max<uint16_t>(get_u16(cfi_.data(), cfi_fdb_field("rec_len").offset), 1), 0);
    found = range_.value() && read_by_key(file_, key_number, range_.value(), key_length, record_.data(),
                                          static_cast<uint16_t>(record_.size()));
    // A missing lookup record leaves the descriptive lines out; any other
    // failure (a lock, a read error) must not pass for one.
    if (!found && range_.value() && !fm_absent(file_->status)) {
      err_report(file_->status, "fill_osub() - can't read lookup record", kModule, __LINE__);
      return false;
    }
    return true;
  }

  // Every compiled field of the lookup file whose element exists, its
  // value in the lookup record. The offset is the element's: the compile
  // gives a field it reached only through a lookup no offset of its own
  // (its record would say 0, the start of the record, key and all).
  bool field_texts(const ElementFile& elements, std::vector<std::string>& texts) {
    arb* fields = em_ ? em_->sub(SubFile::FL) : nullptr;
    if (!fields || !start_at(fields, 0, nullptr, 0)) {
      err_report(fields ? fields->status : 0, "fill_osub() - can't start cfld file", kModule, __LINE__);
      return false;
    }
    const uint32_t area = get_u32(cfi_.data(), kCfi.field("record_area").offset);
    CfldRec cfld{};
    uint16_t length = 0;
    while (read_next_into(fields, cfld.data(), kCfldFile.size, &length)) {
      if (std::memcmp(cfld.data(), appl_.data(), 3) != 0 || get_u32(cfld.data(), at(kCfldFile, "area")) != area) continue;
      ElementRec element{};
      if (!elements.read(cfld.data() + at(kCfldFile, "name"), element)) continue;
      const uint32_t offset = get_u16(element.data(), at(kElement, "offset"));
      if (offset + get_u16(element.data(), at(kElement, "length")) > record_.size()) {
        sys_err(kModule, __LINE__, "fill_osub() - can't find desc field's internal value");
        return false;
      }
      std::string text;
      if (!display_text(element.data(), appl_, version_, record_.data() + offset, text,
                        "fill_osub() - can't build cnv_blk for descriptive field",
                        "fill_osub() - can't produce desc field's external value"))
        return false;
      texts.push_back(std::move(text));
    }
    return true;
  }

  static constexpr uint8_t kCfiKeyByName = 0;  // "FI" key 0: application and file name

  ProcessControl& p_;
  const CompiledProcess* em_;
  const RangeField& range_;
  std::array<uint8_t, kCfi.size> cfi_{};
  std::string appl_, version_;
  arb* file_ = nullptr;
  std::vector<uint8_t> record_;
};

}  // namespace

StdhsubRecord stdhsub_record(std::string_view text) {
  StdhsubRecord r;
  r.fill(' ');
  std::memcpy(r.data(), text.data(), std::min(text.size(), r.size()));
  return r;
}

bool fill_osub(ProcessControl& p, uint16_t level) {
  ProcessControl& owner = report_owner(p);
  const uint32_t work_level = owner.report ? owner.report->work_level : ctl.family_level;
  if (!recreate_report_file(output_state(owner).stdhsub, "STDHSUB", kStdhsubSize, work_level, 0,
                            "runtime STDHSUB file create failed"))
    return false;
  RangeField field(p, level);
  if (!field.find() || !write_text(p, field.description()) || !field.find_element()) return false;
  std::string value;
  if (!field.shown(value) || !write_text(p, value)) return false;
  std::vector<std::string> descriptive;
  const bool looked_up = LookupFields(p, field).collect(descriptive);
  for (const std::string& text : descriptive)
    if (!write_text(p, text)) return false;
  return looked_up;
}

}  // namespace vorn
