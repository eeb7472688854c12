// What RT_POPULATE_SCAN and RT_SCAN_CLEANUP take from their CALL: the
// calling process, the scan record (argument 2, at least as long as the
// scan record's layout) and the display file (argument 3, a file of the
// caller whose record buffer holds at least one list line). A call that
// gives less is reported once and does nothing; a clean-up, which ends the
// scan whatever it is given, needs the display file only for a query's
// marks.
//
// Also the record-security test of the list: a record whose security code
// the user is not granted is never listed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compiled/call_args.h"
#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"
#include "runtime/scan/scan_blocks.h"

namespace vorn {

class ScanCall {
 public:
  ScanCall(pcb* process, std::span<const CallArg> args, bool display_needed = true);
  bool valid() const { return caller_ && scan_ && (display_ || !display_needed_); }
  ProcessControl* caller() const { return caller_; }
  uint8_t* scan() const { return scan_; }
  arb* display() const { return display_; }
  // The target: the parent of the caller's parent; null when there is none.
  ProcessControl* target() const { return caller_ && caller_->parent ? caller_->parent->parent : nullptr; }

 private:
  ProcessControl* caller_ = nullptr;
  uint8_t* scan_ = nullptr;
  arb* display_ = nullptr;
  bool display_needed_ = true;
};

// The open access block of a file argument of the SCAN processes' CALLs
// (the ENTRY file, the display file); null when the argument is no file or
// the file is not open. An installed file-access seam answers instead.
arb* scan_file_argument(pcb* process, const CallArg& arg);

// True when the record may be listed: the file has no security-code field,
// the holder has no security map, the record's 4-character code is blank,
// or the holder's map grants it. A code outside the map, or a record too
// short to hold the field, is not granted.
bool scan_record_granted(const pcb* holder, const ScanRuntime& rt, const uint8_t* record, uint16_t length);

// The position a tag record keeps for a list line; false when the tag file
// has no record of that line (its status in the access block).
bool scan_read_tag(arb* tags, uint16_t line, std::vector<uint8_t>& position);

// The record of the list at a position a tag kept, read through the list
// block (its own position stays); null when it cannot be read (the status
// in the block). The record's length is then the block's record length.
const uint8_t* scan_record_at(arb* list, std::vector<uint8_t>& position);

}  // namespace vorn
