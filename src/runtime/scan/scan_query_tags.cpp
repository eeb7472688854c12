// The end of a query's scan: each line the user marked becomes a query tag
// in the target's "QTAG" file, naming its record by primary-key value (or
// by position, for a file of organisation 1 or 2).
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_call.h"
#include "runtime/scan/scan_list.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RTSCAN";
constexpr size_t kIdentity = kScanQueryTag.size;

// The access block of the target's "0LA" "QTAG" file; null when the
// target has none open.
arb* query_tag_file(const ProcessControl& target) {
  const uint16_t files = target.em && target.em->control ? get_u16(target.em->control, kEmControl.field("file_count").offset) : 0;
  CfiRecord cfi;
  for (uint16_t n = 1; n <= files; ++n) {
    if (!pi_get_cfi(&target, n, cfi)) continue;
    const char* fd = reinterpret_cast<const char*>(cfi.data());
    if (std::memcmp(fd + cfi_fdb_field("appl").offset, "0LA", 3) != 0) continue;
    if (std::memcmp(fd + cfi_fdb_field("name").offset, "QTAG    ", 8) != 0) continue;
    uint8_t* area = target.area(get_u32(cfi.data(), kCfi.field("control_ref").offset));
    return area ? FileControl(area).main() : nullptr;
  }
  return nullptr;
}

// The identity of a record: its position for organisation 1 or 2, else the
// primary key's segments in order.
void append_identity(const ProcessControl& target, const std::vector<uint8_t>& position, const uint8_t* record,
                     uint16_t length, std::vector<uint8_t>& tag) {
  const bool positional = [&] {
    uint8_t* area = target.area(target.pcf_slot);
    CfiRecord cfi{};
    if (!area || !pi_get_cfi(&target, FileControl(area).file_number(), cfi)) return false;
    const uint8_t org = cfi[cfi_fdb_field("org").offset];
    return org == 1 || org == 2;
  }();
  if (positional) {
    tag.insert(tag.end(), position.begin(), position.end());
    return;
  }
  CompiledProcess* em = target.em ? compiled_of(target.em) : nullptr;
  arb* segments = em ? em->sub(SubFile::PK) : nullptr;
  if (!segments || !start_at(segments, 0, nullptr, 0)) return;
  std::array<uint8_t, kPkSeg.size> seg{};
  uint16_t read = 0;
  while (read_next_into(segments, seg.data(), uint16_t(seg.size()), &read)) {
    if (get_u16(seg.data(), kPkSeg.field("key_no").offset) != 0) continue;
    const uint16_t offset = get_u16(seg.data(), kPkSeg.field("offset").offset);
    const uint16_t size = get_u16(seg.data(), kPkSeg.field("length").offset);
    if (size_t{offset} + size <= length) tag.insert(tag.end(), record + offset, record + offset + size);
  }
}

// The number after the last tag the query holds already: tags of an
// earlier scan that no reader has taken yet stay, and the new ones follow
// them instead of colliding with their numbers.
uint32_t next_tag_number(arb* tags, const std::vector<uint8_t>& head) {
  // A reader of its own, so the target's access block stays as its writes
  // expect it; the whole file is read because a key compiled from the
  // dictionary may run either way.
  AttachRequest whole_file;
  arb* look = fm_attach(tags, &whole_file, ctl.cur_level);
  if (!look) return 0;
  uint32_t next = 0;
  const uint16_t prefix = static_cast<uint16_t>(kScanQueryTag.field("sequence").offset);
  std::vector<uint8_t> r(kIdentity + 1024, 0);
  uint16_t length = 0;
  if (start_at(look, 0, nullptr, 0)) {
    while (read_next_into(look, r.data(), static_cast<uint16_t>(r.size()), &length))
      if (length >= kIdentity && std::memcmp(r.data(), head.data(), prefix) == 0)
        next = std::max(next, get_u32(r.data(), kScanQueryTag.field("sequence").offset) + 1);
  }
  if (!fm_detach(look)) err_report(look->status, "Bad detach ", kModule, __LINE__);
  return next;
}

}  // namespace

void rt_scan_qtag(ProcessControl& target, uint8_t* scan, arb* display) {
  ScanRuntime* rt = scan_runtime_of(scan);
  arb* tags_out = query_tag_file(target);
  if (!rt || !rt->tags || !rt->list) return;
  if (!display) {
    err_report(kFmFileNotFound, "scan display file not open", kModule, __LINE__);
    return;
  }
  if (!tags_out) {
    err_report(kFmFileNotFound, "can't find qfi cfi", kModule, __LINE__);
    return;
  }
  std::vector<uint8_t> head(kIdentity, ' ');
  // The target of a query's scan is the Query process itself.
  std::memcpy(head.data(), target.app().data(), 3);
  std::memcpy(head.data() + 3, target.proc_name().data(), 30);
  uint32_t sequence = next_tag_number(tags_out, head);
  if (!start_at(display, 0, nullptr, 0)) return;
  while (const uint8_t* line = fm_rdnxt_rec(display, 0)) {
    if (line[kScanListLine.field("mark").offset] == '0') continue;
    std::vector<uint8_t> position;
    if (!scan_read_tag(rt->tags, get_u16(line, 0), position)) {
      err_report(rt->tags->status, "Bad tag read ", kModule, __LINE__);
      continue;
    }
    const uint8_t* record = scan_record_at(rt->list, position);
    if (!record) {
      err_report(rt->list->status, "Bad rec id read ", kModule, __LINE__);
      continue;
    }
    std::vector<uint8_t> out = head;
    put_u32(out.data(), kScanQueryTag.field("sequence").offset, sequence);
    append_identity(target, position, record, rt->list->record_length, out);
    tags_out->record = out.data();
    tags_out->record_length = static_cast<uint16_t>(out.size());
    if (!fm_write(tags_out)) err_report(tags_out->status, "Bad qtag write ", kModule, __LINE__);
    else ++sequence;
  }
}

}  // namespace vorn
