// The choice of the file a scan reads and of the access path (key) it reads
// by. RT_SCAN_SETUP (scan_setup.h) calls both; the answers are remembered
// in the field's memory block so that the next scan of the same field in
// the same process family asks no more, until the caller asks to choose
// again.
//
// The choice lists reach the processes "SCAN SELECT FILE" and "SELECT
// ACCESS PATH" through the ENTRY record (scan_entry below): the engine
// writes the entries, the process writes the user's 1-based choice back.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "runtime/process_control.h"

namespace vorn {

// The ENTRY record as the scan uses it (940 bytes; other users of ENTRY
// read other fields of the same record). The places overlap: the key
// numbers of the access paths and the key-value prompt's first fields lie
// inside the 18th entry text, so the offsets are plain constants.
namespace scan_entry {
constexpr size_t kSize = 940;
constexpr size_t kPathChoice = 3;    // u8: chosen access-path entry, 1-based
constexpr size_t kTexts = 4;         // 18 x char[30]: file or access-path entry texts
constexpr size_t kTextLength = 30;
constexpr size_t kTextArea = 540;    // the 18 texts
constexpr size_t kPathKeys = 514;    // 17 x u8: key number of each access-path entry
constexpr size_t kKeyAppl = 531;     // char[3]: key-value prompt, application
constexpr size_t kKeyField = 534;    // char[22]: key-value prompt, first key field's name
constexpr size_t kKeyValues = 556;   // 10 x 32 bytes: key-value prompt, value slots (30 used)
constexpr size_t kKeyValueSlot = 32;
constexpr size_t kFileChoice = 876;  // u8: chosen file entry, 1-based, 0 none
constexpr size_t kFileTypes = 877;   // 18 x u8: scan type of each file entry
constexpr size_t kVersion = 936;     // char[2]: version of the scanned file's application
constexpr size_t kLineCount = 938;   // u8: key-value prompt, copy of the scan's line count
}  // namespace scan_entry

constexpr size_t kScanFileEntries = 18;  // the places for texts
constexpr size_t kScanPathEntries = 17;  // the places for key numbers

// Collects every file that can supply a value for the target's current
// field and, when there is more than one, lets the user pick one (or uses
// the choice the field remembers). False when a FILE design file cannot be
// opened, when the user stopped the choice or picked an entry without a
// type; otherwise true with the scan type in scan-record byte 208 (0: no
// file fits) and the chosen entry's text at offset 209. A choice process
// that ends with 37 leaves the current level with 37.
bool rt_scan_file(ProcessControl& target, uint8_t* scan, arb* entry);

// Lists the access paths of the scanned file (its compiled file record
// cfi) and, when there is more than one, lets the user pick one (or uses
// the one the field remembers). False when a design file cannot be opened
// or the user stopped the choice; true otherwise, with the key number in
// *path, or *path as the caller set it when the file has at most one key,
// when the user chose "Query" or no entry.
bool rt_scan_path(ProcessControl& target, uint8_t* scan, arb* entry, const uint8_t* cfi, uint8_t* path);

}  // namespace vorn
