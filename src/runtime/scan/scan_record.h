// The records a scan shares with the SCAN processes of "0LA": the scan
// record the processes pass to every scan routine, the ENTRY record through
// which the choice and prompt processes show their lists and give back the
// user's answer, and the statement editor's scan request.
//
// A scan is the look-up list a user calls up on a field: it works out which
// files can supply the field's value, lists a chosen file's records as
// 80-column lines and hands the picked record's value back. The scan record
// and the ENTRY record are read and written by ILF processes, so their
// layouts are fixed to the byte; integers are little-endian, texts
// blank-padded.
#pragma once

#include <array>
#include <cstdint>

#include "core/record_layout.h"

namespace vorn {

// ---- the scan record (at least 325 bytes) ----
inline constexpr FieldLayout kScanRecordFields[] = {
    {"application", 0, 3, FieldKind::text},      // of the scanned file
    {"file_name", 3, 8, FieldKind::text},
    {"file_text", 11, 30, FieldKind::text},      // FILE offset 53 of the last lookup or SCAN file offered
    {"heading1", 41, 80, FieldKind::text},       // heading lines of the list
    {"heading2", 121, 80, FieldKind::text},
    {"state", 201, 1, FieldKind::uint_le},       // scan_state below
    {"version", 202, 2, FieldKind::text},        // of the scanned file's application
    {"last_line", 204, 2, FieldKind::uint_le},   // number of the last list line produced
    {"chosen_line", 206, 2, FieldKind::uint_le}, // set by the caller; 0 none
    {"type", 208, 1, FieldKind::uint_le},        // scan_type below; " " / "!" on entry ask for a new choice
    {"entry_text", 209, 30, FieldKind::text},    // the chosen file entry
    {"no_prompt", 239, 1, FieldKind::text},      // "1": the field's scans skip the key-value prompt
    {"runtime", 240, 4, FieldKind::uint_le},     // the run-time block's handle (scan_blocks.h); 0 none
    {"underline", 244, 80, FieldKind::text},     // "=" under each column, a blank between columns
    {"lines_per_call", 324, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kScanRecord{"scan record", 325, kScanRecordFields};
static_assert(kScanRecord.valid());

namespace scan_at {
constexpr size_t kApplication = kScanRecord.field("application").offset;
constexpr size_t kFileName = kScanRecord.field("file_name").offset;
constexpr size_t kFileText = kScanRecord.field("file_text").offset;
constexpr size_t kHeading1 = kScanRecord.field("heading1").offset;
constexpr size_t kHeading2 = kScanRecord.field("heading2").offset;
constexpr size_t kState = kScanRecord.field("state").offset;
constexpr size_t kVersion = kScanRecord.field("version").offset;
constexpr size_t kLastLine = kScanRecord.field("last_line").offset;
constexpr size_t kChosenLine = kScanRecord.field("chosen_line").offset;
constexpr size_t kType = kScanRecord.field("type").offset;
constexpr size_t kEntryText = kScanRecord.field("entry_text").offset;
constexpr size_t kNoPrompt = kScanRecord.field("no_prompt").offset;
constexpr size_t kRuntime = kScanRecord.field("runtime").offset;
constexpr size_t kUnderline = kScanRecord.field("underline").offset;
constexpr size_t kLinesPerCall = kScanRecord.field("lines_per_call").offset;
}  // namespace scan_at

// The width of a list line, of the heading lines and of the underline.
constexpr size_t kScanLineWidth = 80;

// Scan-record byte 201.
namespace scan_state {
constexpr uint8_t kReady = 0;       // set-up: a scan is ready; list: more may follow
constexpr uint8_t kExhausted = 1;   // the list reached the end of the file
constexpr uint8_t kRestart = 2;     // set by the caller: list again from the first record
constexpr uint8_t kStopped = 254;   // the user stopped the key-value prompt
constexpr uint8_t kNone = 255;      // no scan is possible, or none was chosen
constexpr uint8_t kKeepPif = ' ';   // on entry to clean-up: the caller sets the scan up again at once
constexpr uint8_t kKeepPifPath = '!';
}  // namespace scan_state

// Scan-record byte 208.
namespace scan_type {
constexpr uint8_t kNone = 0;        // no file fits
constexpr uint8_t kPrimary = 1;     // the target's primary file; the target re-reads it
constexpr uint8_t kLookup = 2;      // the current item's lookup file; the value goes into its items
constexpr uint8_t kToken = 3;       // the TOKEN file of the field's token domain
constexpr uint8_t kStatement = 4;   // a file named by a SCAN statement of the target
constexpr uint8_t kQuery = 5;       // the primary file of a Query process: marked lines become tags
constexpr uint8_t kEditor = 16;     // the statement editor's scan, before its kind is known
constexpr uint8_t kEditorAppl = 17; // the statement editor's: APPL, FIELD, RECORD, PROCESS
constexpr uint8_t kEditorField = 18;
constexpr uint8_t kEditorRecord = 19;
constexpr uint8_t kEditorProcess = 20;
// On entry to set-up: forget the field's remembered file and access path,
// or only the access path.
constexpr uint8_t kForgetChoices = ' ';
constexpr uint8_t kForgetPath = '!';
inline bool is_editor(uint8_t type) { return type >= kEditor && type <= kEditorProcess; }
}  // namespace scan_type

// ---- the ENTRY record (the first record of the file set-up is given) ----
constexpr size_t kEntryTexts = 18;       // file or access-path entries
constexpr size_t kEntryTextWidth = 30;
constexpr size_t kEntryPathKeys = 17;    // key numbers of access-path entries
constexpr size_t kEntryKeySlots = 10;    // value slots of the key-value prompt
constexpr size_t kEntrySlotWidth = 32;   // of which 30 characters are used
// The entry texts run from offset 4; the 18th (a file list's last) lies
// over the access-path key numbers and the start of the prompt fields, which
// a file list does not use, so the table lists 17 texts and the overlay.
inline constexpr FieldLayout kEntryRecordFields[] = {
    {"chosen_path", 3, 1, FieldKind::uint_le},  // 1-based, written by "SELECT ACCESS PATH"
    {"texts", 4, kEntryTextWidth, FieldKind::text, kEntryTexts - 1},
    {"path_keys", 514, 1, FieldKind::uint_le, kEntryPathKeys},
    {"key_application", 531, 3, FieldKind::text},
    {"key_name", 534, 22, FieldKind::text},     // the first key field's name
    {"key_values", 556, kEntrySlotWidth, FieldKind::text, kEntryKeySlots},
    {"chosen_file", 876, 1, FieldKind::uint_le},  // 1-based, 0 none; written by "SCAN SELECT FILE"
    {"file_types", 877, 1, FieldKind::uint_le, kEntryTexts},
    {"version", 936, 2, FieldKind::text},
    {"last_line", 938, 1, FieldKind::uint_le},  // copy of scan-record byte 204
};
inline constexpr RecordLayout kEntryRecord{"ENTRY", 940, kEntryRecordFields};
static_assert(kEntryRecord.valid());

namespace entry_at {
constexpr size_t kChosenPath = kEntryRecord.field("chosen_path").offset;
constexpr size_t kTexts = kEntryRecord.field("texts").offset;
constexpr size_t kTextsEnd = kTexts + kEntryTexts * kEntryTextWidth;  // 544: the 18 texts' end
constexpr size_t kPathKeys = kEntryRecord.field("path_keys").offset;
constexpr size_t kKeyApplication = kEntryRecord.field("key_application").offset;
constexpr size_t kKeyName = kEntryRecord.field("key_name").offset;
constexpr size_t kKeyValues = kEntryRecord.field("key_values").offset;
constexpr size_t kChosenFile = kEntryRecord.field("chosen_file").offset;
constexpr size_t kFileTypes = kEntryRecord.field("file_types").offset;
constexpr size_t kVersion = kEntryRecord.field("version").offset;
constexpr size_t kLastLine = kEntryRecord.field("last_line").offset;
}  // namespace entry_at

// ---- the statement editor's scan request ----
// The editor fills it and invokes "SCAN"; set-up reads it, clean-up writes
// the chosen key into result. Kinds: 1 applications, 2 fields, 3 records,
// 4 processes.
struct EditorScanRequest {
  bool active = false;
  std::array<char, 3> application{' ', ' ', ' '};
  std::array<char, 2> version{' ', ' '};
  uint8_t kind = 0;
  std::array<char, 30> result{};
  std::array<uint32_t, 2> surfaces{};  // the surfaces the editor's scan screens appear on
};
namespace editor_scan_kind {
constexpr uint8_t kApplications = 1, kFields = 2, kRecords = 3, kProcesses = 4;
}  // namespace editor_scan_kind

// The one request of the run.
EditorScanRequest& editor_scan_request();

}  // namespace vorn
