// The memory of a scan: the run-time block of one scan, and the field
// memory blocks that remember a field's file and access-path choice from one
// scan to the next.
//
// The run-time block lives from a successful set-up to the clean-up. The
// scan record names it at offset 240 by a generation-checked handle
// (core/object_handles.h, kind scan_block), never by an address: the record
// belongs to ILF processes, and a stale or damaged word must come back as
// "no scan", not as freed memory. The block belongs to the caller's pool
// level; when that level ends without a clean-up its handle goes with it and
// the next set-up frees the block.
//
// Field memory blocks hang on the family head of the target (the target or
// its nearest ancestor that started its family, else the topmost
// ancestor), one per target process and item number. They are kept under
// the family head's serial, so they live exactly as long as the family
// head: a family head that has ended answers as none, and its blocks are
// dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

// 255 in a remembered choice: none.
constexpr uint8_t kScanNoChoice = 255;
// The security-code offset of a file without a security-code field.
constexpr uint16_t kScanNoSecurity = 0xFFFF;

struct ScanRuntime {
  arb* control = nullptr;  // the scan control file (SCANCTL)
  arb* list = nullptr;     // attached to the scanned file; the list is read with it
  arb* tags = nullptr;     // the tag file
  arb* file = nullptr;     // the scanned file's own block
  // Set-up opened file itself (types 4 and 17-20): clean-up closes it. For
  // types 1, 2 and 5 the block is the target's and stays open.
  bool owns_file = false;
  uint16_t value_offset = 0;  // in the scanned record, of the value clean-up hands back (types 2, 3)
  uint16_t value_length = 0;
  uint16_t security_offset = kScanNoSecurity;  // of the record's 4-character security code
  uint16_t key_length = 0;    // total length of the key fields of the chosen access path
  // The position of the first record listed, for a restart; empty until
  // the first page is listed.
  std::vector<uint8_t> restart;
  // What set-up settled, for the list and the clean-up.
  uint8_t type = 0;           // the scan type (scan_record.h)
  uint8_t access_path = 0;    // the key number the list reads by
  std::vector<uint16_t> key_fields;  // record offsets of the access path's fields, in order
  std::vector<uint8_t> record;  // the record buffer of a file set-up opened (types 4, 17-20)
  // The file's shared null record image (fm_cache, kind 2), one entry per
  // use set-up took: one for each control record with a conversion block.
  // A control record's stored conversion block has no room for an address;
  // the list finds the field's null value at null_images[i] + its offset.
  // Clean-up gives each use back (fm_uncache).
  std::vector<const uint8_t*> null_images;
  uint32_t handle = 0;          // the handle the scan record holds
};

// A new zeroed run-time block for the caller, with its handle (0 and null
// when no handle can be had).
ScanRuntime* scan_runtime_new(const ProcessControl& caller);
// The block a scan record names (offset 240); null for 0 or a stale handle.
ScanRuntime* scan_runtime_of(const uint8_t* scan_record);
// Frees the block the record names, if any, and clears offset 240.
void scan_runtime_free(uint8_t* scan_record);
// Blocks alive, for tests.
size_t scan_runtime_count();

struct ScanFieldMemory {
  uint32_t target = 0;        // the target process's serial
  uint32_t item = 0;          // the compiled item's number (citm offset 242); 0 without an item
  uint8_t file_choice = kScanNoChoice;  // 1-based entry of the file list
  uint8_t access_path = kScanNoChoice;  // key number
  uint8_t no_prompt = 0;      // 1: scans of the field skip the key-value prompt
};

// The family head of a process: the first of it and its ancestors that
// started its family, or the topmost ancestor; null for no process.
ProcessControl* rt_scan_root(ProcessControl* process);

// The field memory block of (process, item): item is the compiled item
// (citm) or null. Without an item the one shared block is reset and given
// (item 0, both choices none). Otherwise the block is found in the family
// head's list or appended to it; null only without a process.
ScanFieldMemory* rt_scan_alloc(ProcessControl* process, const uint8_t* item);

// Blocks the family head of a process keeps, for tests.
size_t scan_field_memory_count(ProcessControl* process);

}  // namespace vorn
