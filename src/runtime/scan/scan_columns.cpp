// The columns of a scan's list: the key's fields first,
// then the file's other keys and the fields with a scan byte, in the order
// of the compiled scan records; each field once, only the fields whose
// security code the user holds, as many as fit into 80 columns.
//
// A column is as wide as the wider of its heading and its display, plus a
// blank that the underline keeps between columns. A group element lists its
// members side by side as one column. A field whose headings fit but whose
// display runs past column 80 is cut there: text fields show what fits, a
// number or date (which cannot be shown in part) ends the columns.
#include <algorithm>
#include <cstring>

#include "compiler/loader/compiled_process.h"
#include "conversions/conversion_block.h"
#include "core/error_report.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/request_resolution.h"
#include "runtime/scan/scan_setup_work.h"
#include "runtime/scan/scan_work_files.h"
#include "session/token_cache.h"

namespace vorn {

namespace {

constexpr uint8_t kClassGroup = 2;
constexpr size_t kHeadingWidth = 30;

bool listable(uint8_t element_class) { return element_class == 1 || (element_class >= 4 && element_class <= 9); }

const char* chars(const ElementRecord& e, std::string_view field) {
  return reinterpret_cast<const char*>(e.data()) + kElement.field(field).offset;
}
uint16_t element_u16(const ElementRecord& e, std::string_view field) {
  return get_u16(e.data(), kElement.field(field).offset);
}
uint8_t element_byte(const ElementRecord& e, std::string_view field) { return e[kElement.field(field).offset]; }

size_t trimmed(const char* text, size_t n) {
  while (n && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return n;
}
// The wider of the element's two headings, trimmed.
uint32_t heading_width(const ElementRecord& e) {
  return static_cast<uint32_t>(
      std::max(trimmed(chars(e, "heading_1"), kHeadingWidth), trimmed(chars(e, "heading_2"), kHeadingWidth)));
}

class ColumnBuilder {
 public:
  explicit ColumnBuilder(ScanSetup& s) : s_(s) {
    CompiledProcess* em = s.target && s.target->em ? compiled_of(s.target->em) : nullptr;
    scans_ = em ? em->sub(SubFile::SC) : nullptr;
    fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(s.cfi.data(), kFdbImageSize));
    file_fd_ = fd;
  }

  void build() {
    if (!scans_) {
      sys_err(kScanModule, __LINE__, "rt_scan_setup() - the target has no compiled scan records");
      return;
    }
    uint32_t pass = 0;
    for (;;) {
      pass += s_.keyless() ? 2 : 1;
      ElementRecord element;
      const Step step = next_element(pass, element);
      if (step == Step::kDone) return;
      if (step == Step::kSkip) continue;
      const bool key_pass = pass == 1;
      if (key_pass) prepare_prompt(element);
      if (!granted(element)) continue;
      if (has_control(element_u16(element, "offset"))) continue;
      if (!add_column(element, key_pass)) return;
    }
  }

 private:
  enum class Step { kElement, kSkip, kDone };

  // The element of pass k: the access path's key element on the first
  // pass, then the compiled scan records of the file in key-0 order.
  Step next_element(uint32_t pass, ElementRecord& element) {
    std::array<uint8_t, kScanRec.size> rec{};
    if (pass == 1) {
      put_u16(rec.data(), kScanRec.field("file_no").offset, s_.file_no());
      rec[kScanRec.field("key_no").offset] = s_.path;
      if (!read_by_record_key(scans_, 1, rec.data(), static_cast<uint16_t>(rec.size()))) {
        err_report(scans_->status, "Bad scan read ", kScanModule, __LINE__);
        return Step::kSkip;
      }
    } else {
      if (pass == 2) {
        uint8_t key[2];
        put_u16(key, 0, s_.file_no());
        if (!start_at(scans_, 0, key, sizeof key)) return Step::kDone;
      }
      uint16_t length = 0;
      if (!read_next_into(scans_, rec.data(), static_cast<uint16_t>(rec.size()), &length)) return Step::kDone;
      if (get_u16(rec.data(), kScanRec.field("file_no").offset) != s_.file_no()) return Step::kDone;
    }
    const uint32_t elem_no = get_u32(rec.data(), kScanRec.field("elem_seq").offset);
    if (!scan_read_element(s_.elements, s_.file_name(), elem_no, element)) {
      err_report(s_.elements->status, "Bad element read ", kScanModule, __LINE__);
      return Step::kSkip;
    }
    return Step::kElement;
  }

  // The key-value prompt's fields of the ENTRY record: the scanned file's
  // application, version and line count, blank value slots, the key
  // element's name.
  void prepare_prompt(const ElementRecord& element) {
    std::array<uint8_t, kEntryRecord.size> entry{};
    if (!scan_read_entry(s_.entry, entry.data(), "Bad read ")) return;
    std::memcpy(entry.data() + entry_at::kKeyApplication, s_.scan + scan_at::kApplication, 3);
    std::memcpy(entry.data() + entry_at::kVersion, s_.scan + scan_at::kVersion, 2);
    entry[entry_at::kLastLine] = s_.scan[scan_at::kLastLine];
    for (size_t i = 0; i < kEntryKeySlots; ++i)
      std::memset(entry.data() + entry_at::kKeyValues + i * kEntrySlotWidth, ' ', kEntryTextWidth);
    std::memcpy(entry.data() + entry_at::kKeyName, chars(element, "name"), 22);
    scan_rewrite_entry(s_.entry, entry.data());
  }

  // A field with a security code is listed only when the user holds it.
  bool granted(const ElementRecord& element) const {
    const int code = ut_atoi4(chars(element, "codes") + 4);
    return code < 0 || secr_bit(code, s_.target);
  }

  bool has_control(uint16_t offset) const {
    std::array<uint8_t, kScanControl.size> rec{};
    return scan_read_control(s_.rt->control, offset, rec.data());
  }

  // Adds the element's column; false when the columns are complete.
  bool add_column(const ElementRecord& element, bool key_pass) {
    const uint8_t element_class = element_byte(element, "elem_class");
    uint32_t width = 0;
    uint32_t heading = 0;
    if (element_class == kClassGroup) {
      width = add_group(element, key_pass, heading);
    } else if (listable(element_class)) {
      heading = 1 + heading_width(element);
      if (column_ + heading > kScanLineWidth) return false;
      copy_headings(element, column_, heading);
      cnv block;
      const Fit fit = compile(element, column_, block);
      if (fit == Fit::kPastEnd) return false;
      if (fit == Fit::kFailed) return true;
      add_key(element, key_pass);
      write_control(element, column_, &block);
      width = static_cast<uint32_t>(block.columns) + 1;
    }
    column_ += std::max(heading, width);
    if (column_ >= 1 && column_ - 1 < kScanLineWidth) s_.scan[scan_at::kUnderline + column_ - 1] = ' ';
    return column_ < kScanLineWidth;
  }

  // The members of a group, side by side from the current column; its
  // width. heading is left as the last member's heading width.
  uint32_t add_group(const ElementRecord& group, bool key_pass, uint32_t& heading) {
    const std::string_view thru(chars(group, "ref_name"), 22);
    uint32_t r = 0;
    ElementRecord member;
    uint16_t length = 0;
    // The members follow the group in ELEMENT key-2 order (file name,
    // element number): read on from the group itself.
    uint8_t key[12];
    std::memcpy(key, s_.file_name().data(), 8);
    std::memcpy(key + 8, group.data() + kElement.field("elem_no").offset, 4);
    if (!start_at(s_.elements, 2, key, sizeof key) ||
        !read_next_into(s_.elements, member.data(), static_cast<uint16_t>(member.size()), &length))
      return 0;
    while (read_next_into(s_.elements, member.data(), static_cast<uint16_t>(member.size()), &length)) {
      if (std::string_view(chars(member, "file_name"), 8) != s_.file_name()) break;
      const bool last = std::string_view(chars(member, "name"), 22) == thru;
      if (listable(element_byte(member, "elem_class")) && !has_control(element_u16(member, "offset"))) {
        cnv block;
        const Fit fit = compile(member, column_ + r, block);
        if (fit == Fit::kPastEnd) break;
        const uint32_t t = heading_width(member);
        const uint32_t w = fit == Fit::kFits ? static_cast<uint32_t>(block.columns) : 0;
        if (fit == Fit::kFits && column_ + r + std::max(t, w) > kScanLineWidth) break;
        if (fit == Fit::kFits) {
          add_key(member, key_pass);
          copy_headings(member, column_ + r, t);
          write_control(member, column_ + r, &block);
          heading = t;
          r += std::max(t, w) + 1;
        }
      }
      if (last) break;
    }
    return r;
  }

  void add_key(const ElementRecord& element, bool key_pass) {
    if (!key_pass) return;
    s_.rt->key_length = static_cast<uint16_t>(s_.rt->key_length + element_u16(element, "length"));
    s_.rt->key_fields.push_back(element_u16(element, "offset"));
  }

  // n characters of each heading at the column, within the 80.
  void copy_headings(const ElementRecord& element, uint32_t column, uint32_t n) {
    n = std::min<uint32_t>(n, kScanLineWidth - column);
    const uint32_t from_heading = std::min<uint32_t>(n, kHeadingWidth);
    std::memcpy(s_.scan + scan_at::kHeading1 + column, chars(element, "heading_1"), from_heading);
    std::memcpy(s_.scan + scan_at::kHeading2 + column, chars(element, "heading_2"), from_heading);
  }

  // The field's conversion for one row at the column of an 80-column line.
  // A text field is cut at column 80; another that does not fit is past the
  // end. A field without a conversion is reported and not listed.
  enum class Fit { kFits, kFailed, kPastEnd };
  Fit compile(const ElementRecord& element, uint32_t column, cnv& block) {
    std::array<uint8_t, kDelem.size> delem{};
    std::memcpy(delem.data(), element.data(), element.size());
    sitm item;
    const std::string_view appl = s_.application(), ver = s_.version();
    cv_bld_sitm(item, delem.data(), nullptr, appl.data(), ver.data());
    item.rows = 1;
    item.column = static_cast<int32_t>(column + 1);
    const cnv_window line{0, static_cast<uint32_t>(kScanLineWidth)};
    if (!cv_cmpl(block, item, &line)) {
      err_report(block.status, "Bad scan conversion ", kScanModule, __LINE__);
      return Fit::kFailed;
    }
    if (column + static_cast<uint32_t>(block.columns) > kScanLineWidth) return Fit::kPastEnd;
    if (cnv_type_is_alpha(block.data_type) && block.alpha.token_handle != 0)
      block.alpha.token_handle =
          cv_load_token(block.alpha.token_appl, ver.data(), block.alpha.token_kind, block.alpha.domain);
    return Fit::kFits;
  }

  void write_control(const ElementRecord& element, uint32_t column, const cnv* block) {
    std::array<uint8_t, kScanControl.size> rec{};
    const uint16_t offset = element_u16(element, "offset");
    put_u16(rec.data(), scanctl_at::kOffset, offset);
    put_u16(rec.data(), scanctl_at::kColumn, static_cast<uint16_t>(column));
    put_u16(rec.data(), scanctl_at::kLength, element_u16(element, "length"));
    if (block) {
      cnv_store(*block, rec.data() + scanctl_at::kCnv);
      if (const uint8_t* image = fm_cache(file_fd_, kImageNull)) s_.rt->null_images.push_back(image);
    }
    if (!write_from(s_.rt->control, rec.data(), static_cast<uint16_t>(rec.size())))
      err_report(s_.rt->control->status, "Bad scan write ", kScanModule, __LINE__);
  }

  ScanSetup& s_;
  arb* scans_ = nullptr;
  fdb file_fd_{};
  uint32_t column_ = 0;
};

}  // namespace

void scan_build_columns(ScanSetup& s) { ColumnBuilder(s).build(); }

}  // namespace vorn
