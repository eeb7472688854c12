// The key-value prompt of a scan: the access path's key
// fields, at most ten of them, are shown with the scanned file's current
// values in the ENTRY record's value slots; "SCAN KEY VALUE" lets the user
// change them, and what comes back is where the list starts.
//
// The ENTRY record has ten value slots. A key of more fields prompts for
// the first ten; the fields after them start at their lowest value (zero
// bytes), so the list starts at the first record of the values given.
#include <algorithm>
#include <cstring>

#include "conversions/conversion_block.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/scan/scan_chosen_record.h"
#include "runtime/scan/scan_setup.h"
#include "runtime/scan/scan_setup_work.h"
#include "runtime/scan/scan_target.h"
#include "runtime/scan/scan_work_files.h"

namespace vorn {

namespace {

using EntryRecord = std::array<uint8_t, kEntryRecord.size>;

// A key field's conversion from its control record; false (an internal
// error) when the field has none.
bool key_conversion(const ScanSetup& s, uint16_t offset, cnv& block, uint16_t& length) {
  std::array<uint8_t, kScanControl.size> rec{};
  if (!scan_read_control(s.rt->control, offset, rec.data())) {
    sys_err(kScanModule, __LINE__, "Insufficient SCAN_CTL_BLKs for KEYs");
    return false;
  }
  length = get_u16(rec.data(), scanctl_at::kLength);
  if (!cnv_load(block, rec.data() + scanctl_at::kCnv)) return false;
  block.value_indirect = 0;
  block.address_mode = kCnvAddressDirect;
  return true;
}

// Whether the field lies inside the record of the scanned file.
bool inside(const ScanSetup& s, uint16_t offset, uint16_t length) {
  return size_t{offset} + length <= s.key_buffer.size();
}

char* slot(EntryRecord& entry, size_t i) {
  return reinterpret_cast<char*>(entry.data() + entry_at::kKeyValues + i * kEntrySlotWidth);
}

// The number of key fields the prompt shows.
size_t prompted_fields(const ScanSetup& s) { return std::min(s.rt->key_fields.size(), kEntryKeySlots); }

// Runs step(i, offset, length, block, display) for each key field the
// prompt shows: its slot, where it lies in the record, its conversion and a
// display buffer of blanks at least as wide as a slot.
template <typename Step>
void for_each_prompted_field(ScanSetup& s, Step step) {
  for (size_t i = 0; i < prompted_fields(s); ++i) {
    const uint16_t offset = s.rt->key_fields[i];
    cnv block;
    uint16_t length = 0;
    if (!key_conversion(s, offset, block, length) || !inside(s, offset, length)) continue;
    std::string display(std::max<size_t>(block.display_size, kEntryTextWidth), ' ');
    step(i, offset, length, block, display);
  }
}

// Shows the scanned file's current values in the slots and blanks the key
// buffer's key fields.
void show_current_values(ScanSetup& s, EntryRecord& entry) {
  const uint8_t* current = s.current_record();
  for_each_prompted_field(s, [&](size_t i, uint16_t offset, uint16_t length, cnv& block, std::string& display) {
    if (current) {
      block.value = const_cast<uint8_t*>(current) + offset;
      block.display = display.data();
      cv_to_ext(block);
    }
    std::memcpy(slot(entry, i), display.data(), kEntryTextWidth);
    std::memset(s.key_buffer.data() + offset, ' ', length);
  });
}

// Converts the user's texts into the key buffer; an answer that does not
// convert is reported and keeps the field's blanks.
void take_answers(ScanSetup& s, EntryRecord& entry) {
  for_each_prompted_field(s, [&](size_t i, uint16_t offset, uint16_t length, cnv& block, std::string& display) {
    std::memcpy(display.data(), slot(entry, i), kEntryTextWidth);
    std::vector<uint8_t> text(length, ' ');
    block.display = display.data();
    block.value = text.data();
    if (cv_to_int(block)) std::memcpy(s.key_buffer.data() + offset, text.data(), length);
    else err_report(block.status, "Bad key value ", kScanModule, __LINE__);
  });
}

}  // namespace

bool scan_ask_key_value(ScanSetup& s) {
  EntryRecord entry{};
  if (!scan_read_entry(s.entry, entry.data(), "Bad read ")) return true;
  show_current_values(s, entry);
  scan_rewrite_entry(s.entry, entry.data());
  const uint32_t answer = scan_run_prompt(*s.target, "SCAN KEY VALUE");
  if (answer == result::kAbort) level_jump(result::kAbort);
  if (answer == result::kStop) {
    scan_undo(s);
    if (arb* pif = s.target->scan_file) {
      scan_drop_chosen_record(s.target);
      s.target->scan_file = nullptr;
      if (!fm_close(pif, arb_mode::kRemoveFile)) err_report(pif->status, "Bad scan close", kScanModule, __LINE__);
    }
    s.set_state(scan_state::kStopped);
    return false;
  }
  if (!scan_read_entry(s.entry, entry.data(), "Bad read ")) return true;
  release_held(s.entry);
  take_answers(s, entry);
  return true;
}

}  // namespace vorn
