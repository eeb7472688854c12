// The end of a scan: RT_SCAN_CLEANUP reads the record of the line the user
// chose again (by the position its tag record kept), hands its value to the
// target by the scan's type, and removes every work file of the scan.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compiled/compiled_records.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "files/status/file_status.h"
#include "runtime/frames/compiled_item.h"
#include "runtime/frames/field_lookups.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/files/primary_records.h"
#include "runtime/scan/scan_blocks.h"
#include "runtime/scan/scan_call.h"
#include "runtime/scan/scan_chosen_record.h"
#include "runtime/scan/scan_list.h"
#include "runtime/scan/scan_record.h"
#include "runtime/scan/scan_target.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RTSCAN";
constexpr uint16_t kSelectDone = frame_status::kDone;  // what the frame processor tests after a scan
constexpr uint16_t kEventPointScanOption = 46;
constexpr uint8_t kSelectMode = 6;

// The position the tag record of a line kept; empty when it cannot be read.
std::vector<uint8_t> tag_position(ScanRuntime& rt, uint16_t line) {
  std::vector<uint8_t> position;
  if (rt.tags && !scan_read_tag(rt.tags, line, position)) err_report(rt.tags->status, "Bad tag read ", kModule, __LINE__);
  return position;
}

// The record at a position of the list, through the list block.
const uint8_t* record_at(ScanRuntime& rt, std::vector<uint8_t>& position, uint16_t* length) {
  const uint8_t* record = scan_record_at(rt.list, position);
  if (!record) {
    err_report(rt.list->status, "Bad rec id read", kModule, __LINE__);
    return nullptr;
  }
  *length = rt.list->record_length;
  return record;
}

ItemEntry* item_entry(ProcessControl& p, uint32_t number) {
  return number >= 1 && number < p.tables.items.size() ? &p.tables.items[number] : nullptr;
}

// The item table's entry of the target's current compiled item.
ItemEntry* current_item_entry(ProcessControl& p, const uint8_t* item) {
  if (!item) return nullptr;
  for (ItemEntry& entry : p.tables.items)
    if (!entry.record.empty() && entry.record.data() == item) return &entry;
  return item_entry(p, p.frame.item);
}

const uint8_t* current_image(const ProcessControl& p) {
  const uint32_t i = p.frame.image;
  return i < p.tables.images.size() && !p.tables.images[i].record.empty() ? p.tables.images[i].record.data() : nullptr;
}

// Marks every item of the target's current image for refresh.
void refresh_image(ProcessControl& p) {
  const uint8_t* image = current_image(p);
  if (!image) return;
  const uint16_t first = get_u16(image, kCimg.field("first_item").offset);
  const uint16_t last = get_u16(image, kCimg.field("last_item").offset);
  for (uint32_t n = first; n <= last; ++n)
    if (ItemEntry* item = item_entry(p, n)) item->refresh = true;
}

// Type 1: the target reads its primary file at the chosen record.
void hand_primary(ProcessControl& target, std::vector<uint8_t>& position) {
  if (!target.pcf_access) return;
  target.position = position;
  target.pcf_access->position = target.position.data();
  target.pcf_access->position_length = static_cast<uint16_t>(target.position.size());
  pi_read(target, arb_mode::kByAddress);
  if (current_mode(target) == kSelectMode) {
    const FrameAreas areas(target);
    if (areas.screen) put_u16(areas.screen, frame_area::kOptionField, kSelectDone);
  }
  refresh_image(target);
}

// Type 2: the value goes into the items of the lookup on the current
// image, from the lookup's first item on, until the value is used up or
// an item completes the lookup's key.
void hand_lookup(ProcessControl& target, const uint8_t* item, const ScanRuntime& rt, const uint8_t* record,
                 uint16_t length) {
  const uint16_t number = get_u16(item, kCitm.field("lookup_no").offset);
  const LookupEntry* lookup = number < target.tables.lookups.size() ? &target.tables.lookups[number] : nullptr;
  const uint8_t* image = current_image(target);
  if (!lookup || lookup->record.empty() || !image) {
    err_report(kFmKeyNotFound, "Bad cdlu read ", kModule, __LINE__);
    return;
  }
  if (size_t{rt.value_offset} + rt.value_length > length) {
    err_report(kFmRecordLength, "scan value outside the chosen record", kModule, __LINE__);
    return;
  }
  const uint8_t* value = record + rt.value_offset;
  size_t left = rt.value_length;
  const uint32_t first = get_u32(lookup->record.data(), kCdlu.field("first_item").offset);
  const uint16_t last = get_u16(image, kCimg.field("last_item").offset);
  for (uint32_t n = first; n <= last && left > 0; ++n) {
    ItemEntry* entry = item_entry(target, n);
    if (!entry || entry->record.size() < kCitm.size) continue;
    const uint8_t* citm = entry->record.data();
    if (get_u16(citm, kCitm.field("lookup_no").offset) != number) continue;
    entry->refresh = true;
    const CompiledItem compiled(*entry);
    uint8_t* destination = item_value(target, compiled);
    const size_t take = std::min<size_t>(compiled.value_length(), left);
    if (destination) std::memcpy(destination, value, take);
    value += take;
    left -= take;
    if (citm[kCitm.field("lookup_complete").offset] != 0) break;
  }
}

// Type 4: the chosen record goes to the target's SCAN statements, and each
// SCAN statement's option block runs at event point 46.
void hand_statements(ProcessControl& target, const uint8_t* record, uint16_t length) {
  if (!scan_keep_chosen_record(&target, std::span<const uint8_t>(record, length))) return;
  arb* requests = target.em ? target.em->scan_requests : nullptr;
  if (!requests) return;
  std::vector<uint32_t> positions;
  std::vector<uint8_t> buffer(kScanRequest.size);
  uint16_t read = 0;
  if (start_at(requests, 0, nullptr, 0))
    while (read_next_into(requests, buffer.data(), uint16_t(buffer.size()), &read))
      positions.push_back(get_u32(buffer.data(), kScanRequest.field("position").offset));
  for (uint32_t position : positions) {
    ep_ctx ctx;
    mc_exec_ep_at(&target, kEventPointScanOption, &ctx, position);
  }
  if (!fm_close(requests, arb_mode::kRemoveFile)) err_report(requests->status, "Bad scratch ", kModule, __LINE__);
  target.em->scan_requests = nullptr;
}

// The statement editor's scan: the chosen key, blank-padded to 30.
void hand_editor(const uint8_t* record, uint16_t length) {
  EditorScanRequest& request = editor_scan_request();
  std::fill(request.result.begin(), request.result.end(), ' ');
  size_t offset = 0, width = 0;
  switch (request.kind) {
    case editor_scan_kind::kApplications: offset = 4, width = 3; break;
    case editor_scan_kind::kFields: offset = 5, width = 22; break;
    case editor_scan_kind::kRecords: offset = 0, width = 8; break;
    case editor_scan_kind::kProcesses: offset = 1, width = 30; break;
    default: sys_err(kModule, __LINE__, "rt_scan_cleanup() - unexpected case switch"); return;
  }
  if (offset + width <= length) std::memcpy(request.result.data(), record + offset, width);
}

// Token scans and the rest: the value goes into the current item. A token
// number is stored in the item's width.
void hand_item(ProcessControl& target, const uint8_t* item, const ScanRuntime& rt, const uint8_t* record,
               uint16_t length) {
  ItemEntry* entry = current_item_entry(target, item);
  if (!entry) return;
  const CompiledItem compiled(*entry);
  uint8_t* destination = item_value(target, compiled);
  if (!destination) return;
  cnv block;
  const bool token_number = rt.type == scan_type::kToken && cnv_load(block, compiled.conversion()) &&
                            block.alpha.token_as_text == 0;
  const size_t needed = token_number ? size_t{4} : rt.value_length;
  if (size_t{rt.value_offset} + needed > length) {
    err_report(kFmRecordLength, "scan value outside the chosen record", kModule, __LINE__);
    return;
  }
  const uint16_t width = std::min(rt.value_length, compiled.value_length());
  if (token_number) {
    const uint32_t number = get_u32(record, rt.value_offset);
    switch (width) {
      case 1: destination[0] = static_cast<uint8_t>(number); break;
      case 2: put_u16(destination, 0, static_cast<uint16_t>(number)); break;
      case 4: put_u32(destination, 0, number); break;
      default: sys_err(kModule, __LINE__, "rt_scan_cleanup() - unexpected case switch"); return;
    }
  } else {
    std::memcpy(destination, record + rt.value_offset, width);
  }
  entry->refresh = true;
}

// Removes the scan's work files and frees its run-time block.
void remove_work_files(uint8_t* scan, ScanRuntime& rt) {
  for (const uint8_t* image : rt.null_images)
    if (image && !fm_uncache(image)) err_report(kFmOtherError, "Bad uncache ", kModule, __LINE__);
  rt.null_images.clear();
  if (rt.control && !fm_close(rt.control, arb_mode::kRemoveFile))
    err_report(rt.control->status, "Bad scan ctl close ", kModule, __LINE__);
  if (rt.tags && !fm_close(rt.tags, arb_mode::kRemoveFile))
    err_report(rt.tags->status, "Bad scan tag close ", kModule, __LINE__);
  if (rt.list && !fm_detach(rt.list)) err_report(rt.list->status, "Bad detach ", kModule, __LINE__);
  if (rt.owns_file && rt.file && !fm_close(rt.file, 0)) err_report(rt.file->status, "Bad close ", kModule, __LINE__);
  rt.control = rt.tags = rt.list = rt.file = nullptr;
  scan_runtime_free(scan);
}

// The target's PIF scan file goes unless the caller sets the scan up again
// at once.
void remove_pif_scan_file(ProcessControl& target, uint8_t state) {
  if (!target.scan_file || state == scan_state::kKeepPif || state == scan_state::kKeepPifPath) return;
  scan_drop_chosen_record(&target);
  if (!fm_close(target.scan_file, arb_mode::kRemoveFile))
    err_report(target.scan_file->status, "Bad scan close ", kModule, __LINE__);
  target.scan_file = nullptr;
}

}  // namespace

uint32_t RT_SCAN_CLEANUP(pcb* process, std::span<const CallArg> args) {
  ScanCall call(process, args, false);
  if (!call.valid()) return 1;
  uint8_t* scan = call.scan();
  const ScanTarget target = scan_target_of(call.caller());
  ScanRuntime* rt = scan_runtime_of(scan);
  if (!rt || !target.process) return 1;
  ProcessControl& p = *target.process;
  if (ScanFieldMemory* memory = rt_scan_alloc(&p, target.item)) memory->no_prompt = scan[scan_at::kNoPrompt] == '1';
  const uint8_t state = scan[scan_at::kState];
  const uint16_t line = get_u16(scan, scan_at::kChosenLine);
  if (rt->type == scan_type::kQuery) {
    rt_scan_qtag(p, scan, call.display());
  } else if (line != 0 && state != scan_state::kNone) {
    std::vector<uint8_t> position = tag_position(*rt, line);
    if (!position.empty()) {
      if (rt->type == scan_type::kPrimary) {
        hand_primary(p, position);
      } else if (uint16_t length = 0; const uint8_t* record = record_at(*rt, position, &length)) {
        std::vector<uint8_t> chosen(record, record + length);
        if (rt->type == scan_type::kStatement) hand_statements(p, chosen.data(), length);
        else if (rt->type == scan_type::kLookup) hand_lookup(p, target.item, *rt, chosen.data(), length);
        else if (editor_scan_request().active) hand_editor(chosen.data(), length);
        else hand_item(p, target.item, *rt, chosen.data(), length);
      }
    }
  }
  remove_work_files(scan, *rt);
  remove_pif_scan_file(p, state);
  return 1;
}

}  // namespace vorn
