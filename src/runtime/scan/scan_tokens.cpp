// The set-up of a token scan (type 3): the list shows the tokens of the
// field's domain, read from the TOKEN design file through an access block
// limited to that domain, and the pick hands back the token number or its
// text, as the item stores it.
#include <cstring>

#include "compiled/em_files.h"
#include "conversions/conversion_block.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/scan/scan_setup.h"
#include "runtime/scan/scan_setup_work.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1, kFullShare = 15;
constexpr size_t kTokenPrefix = 24;  // kind byte, domain name, a blank

size_t citm_at(std::string_view field) { return kCitm.field(field).offset; }
// A field of the alpha area of the item's conversion block.
size_t alpha_at(std::string_view field) { return nested(kCitmCnv, kCnvAlphaArea.field(field)).offset; }

struct TokenElement {
  uint16_t offset = 0;
  uint16_t length = 0;
};

// The item's element: headings into the scan record; its offset and
// length, 0 when it cannot be read.
TokenElement item_element(const uint8_t* item, std::string_view appl, std::string_view ver, uint8_t* scan) {
  arb* elements = scan_open_elements(appl, ver);
  if (!elements) return {};
  ElementRecord element;
  element.fill(' ');
  std::memcpy(element.data() + kElement.field("name").offset, item + citm_at("field_name"), 22);
  TokenElement found;
  if (read_by_record_key(elements, 0, element.data(), static_cast<uint16_t>(element.size()))) {
    std::memcpy(scan + scan_at::kHeading1, element.data() + kElement.field("heading_1").offset, 30);
    std::memcpy(scan + scan_at::kHeading2, element.data() + kElement.field("heading_2").offset, 30);
    found.offset = get_u16(element.data(), kElement.field("offset").offset);
    found.length = get_u16(element.data(), kElement.field("length").offset);
  } else {
    err_report(elements->status, "Bad element read ", kScanModule, __LINE__);
  }
  scan_close(elements, "Bad close ");
  return found;
}

arb* open_tokens(std::string_view appl, std::string_view ver) {
  SysFileDesc d;
  if (fd_token(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver) &&
      fm_open(d.fd, ctl.sys_level, 0, kReadOnly, kFullShare))
    return d.fd.arb;
  err_report(d.fd.status, "Bad TOKEN file open ", kScanModule, __LINE__);
  return nullptr;
}

}  // namespace

void rt_scan_tags(ProcessControl& target, uint8_t* scan, const uint8_t* item) {
  ScanRuntime* rt = scan_runtime_of(scan);
  if (!rt || !item) return;
  const std::string_view appl(reinterpret_cast<const char*>(item) + citm_at("field_appl"), 3);
  const std::string_view ver = target.ver();
  std::memcpy(scan + scan_at::kApplication, appl.data(), 3);
  std::memcpy(scan + scan_at::kVersion, ver.data(), 2);
  std::memcpy(scan + scan_at::kFileName, "TOKEN   ", 8);
  const TokenElement element = item_element(item, appl, ver, scan);
  rt->file = open_tokens(appl, ver);
  if (!rt->file) return;
  rt->owns_file = true;
  // The domain's tokens: key 0 begins with the kind byte, the domain name
  // and a blank.
  uint8_t prefix[kTokenPrefix];
  prefix[0] = item[alpha_at("token_kind")];
  std::memcpy(prefix + 1, item + alpha_at("domain"), 22);
  prefix[23] = ' ';
  rt->list = fm_attach_prefix(rt->file, 0, prefix, sizeof prefix, ctl.family_level);
  if (!rt->list) {
    err_report(rt->file->status, "Bad TOKEN file attach ", kScanModule, __LINE__);
    return;
  }
  WorkFileDesc d;
  fd_scantag(d.fd, KeyArray(d.keys), SegArray(d.segs), rt->list->position_length);
  rt->tags = scan_create_work_file(d.fd, "Bad scan tag create ");
  put_u16(scan, scan_at::kLastLine, 0);
  put_u16(scan, scan_at::kChosenLine, 0);
  const bool stores_text = item[alpha_at("token_as_text")] != 0;
  rt->value_offset = static_cast<uint16_t>(kToken.field(stores_text ? "text" : "token_no").offset);
  rt->value_length = element.length;
  rt->key_length = element.length;
  std::array<uint8_t, kScanControl.size> rec{};
  put_u16(rec.data(), scanctl_at::kOffset, element.offset);
  put_u16(rec.data(), scanctl_at::kLength, element.length);
  if (!write_from(rt->control, rec.data(), static_cast<uint16_t>(rec.size())))
    err_report(rt->control->status, "Bad scan ctl write", kScanModule, __LINE__);
}

}  // namespace vorn
