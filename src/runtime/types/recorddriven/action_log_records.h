// The records of the action log: three memory files of "0LA" version "00"
// made once at start-up at the system level and kept for the session. The
// "0LA" processes that present a log ("CONSTRAIN ALOG ID", "ACTION LOG")
// read them through the "0LA" dictionary (data/dictionaries, the same
// offsets), so these layouts never change.
//
// ALOGFAM, 72 bytes, one per batch process that has run with a log; key 0
// = application, process type, process name:
//   offset length field
//    0      3    application of the process         (alpha, segment 1)
//    3      1    process type                       (binary, segment 2)
//    4     30    process name                       (alpha, segment 3)
//   34      2    unused (blanks)
//   36    u32    log id of the family's log
//   40      1    process type of the log owner
//   41     30    process name of the log owner
//   71      1    unused (blank)
//
// STDALOG, 380 bytes, one per logged message; key 0 = log id, record id
// (both binary):
//    0    u32    log id
//    4    u32    record id: 1, 2, 3 ... within the log
//    8     30    process name of the process that queued the message
//   38     18    phase text (standard text 1260 start, 1270 end, 1280 record)
//   56      8    file name of the PCF
//   64     60    record identification: the PCF key values or "Record ID %d"
//  124    255    message text, blank-padded
//  379      1    "1" on the first record of one batch of messages, else "0"
//
// ALOGID, one 4-byte record (organisation 1, no key): the log id the
// "CONSTRAIN ALOG ID" process is to present.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/record_layout.h"
#include "core/system_files.h"

namespace vorn {

inline constexpr FieldLayout kAlogFamFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"proc_type", 3, 1, FieldKind::uint_le},
    {"proc_name", 4, 30, FieldKind::text},
    {"unused_34", 34, 2, FieldKind::text},
    {"log_id", 36, 4, FieldKind::uint_le},
    {"owner_type", 40, 1, FieldKind::uint_le},
    {"owner_name", 41, 30, FieldKind::text},
    {"unused_71", 71, 1, FieldKind::text},
};
inline constexpr RecordLayout kAlogFam{"ALOGFAM", 72, kAlogFamFields};
static_assert(kAlogFam.valid());

inline constexpr FieldLayout kStdAlogFields[] = {
    {"log_id", 0, 4, FieldKind::uint_le},
    {"record_id", 4, 4, FieldKind::uint_le},
    {"proc_name", 8, 30, FieldKind::text},
    {"phase", 38, 18, FieldKind::text},
    {"file_name", 56, 8, FieldKind::text},
    {"record_text", 64, 60, FieldKind::text},
    {"message", 124, 255, FieldKind::text},
    {"first", 379, 1, FieldKind::text},
};
inline constexpr RecordLayout kStdAlog{"STDALOG", 380, kStdAlogFields};
static_assert(kStdAlog.valid());

constexpr uint16_t kAlogIdSize = 4;
// Width of the record identification.
constexpr size_t kAlogRecordTextWidth = 60;

// One family record, its texts without padding.
struct AlogFamily {
  std::string application;
  uint8_t proc_type = 0;
  std::string proc_name;
  uint32_t log_id = 0;
  uint8_t owner_type = 0;
  std::string owner_name;
  bool operator==(const AlogFamily&) const = default;
};
using AlogFamImage = std::array<uint8_t, kAlogFam.size>;
AlogFamImage encode_alog_family(const AlogFamily& f);
// A stored family record read back; none for a record of another length.
std::optional<AlogFamily> decode_alog_family(std::span<const uint8_t> bytes);

// One logged message.
struct AlogEntry {
  uint32_t log_id = 0;
  uint32_t record_id = 0;
  std::string proc_name;
  std::string phase;
  std::string file_name;
  std::string record_text;
  std::string message;
  bool first = false;
  bool operator==(const AlogEntry&) const = default;
};
using StdAlogImage = std::array<uint8_t, kStdAlog.size>;
StdAlogImage encode_alog_entry(const AlogEntry& e);
// A stored log record read back; none for a record of another length or a
// last byte that is neither "0" nor "1".
std::optional<AlogEntry> decode_alog_entry(std::span<const uint8_t> bytes);

// The descriptions: memory files of "0LA" "00" of the session's system
// level. STDALOG needs one key of two segments, ALOGFAM one of three.
constexpr size_t kStdAlogSegs = 2, kAlogFamSegs = 3;
bool fd_stdalog(fdb& fd, KeyArray kd, SegArray sd);
bool fd_alogfam(fdb& fd, KeyArray kd, SegArray sd);
bool fd_alogid(fdb& fd);

// The record identification of a record whose key values show as `values`:
// each value trimmed of trailing blanks and cut at 60, joined by "/" while
// the joined text is no longer than 60, the trailing "/" a blank.
std::string alog_key_text(std::span<const std::string> values);
// The identification of a record of a file without keys.
std::string alog_record_number_text(uint32_t record_address);

}  // namespace vorn
