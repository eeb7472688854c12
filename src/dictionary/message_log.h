// The two-level message log that the dictionary compile and the file
// maintenance routines write for their calling process.
//
// The caller opens two record files of its choice and passes their access
// blocks: the first level holds one record per file or call (keyed by its
// first 13 bytes), the second one record per message. A routine writes the
// first-level record itself (count 0, highest kind 0) before it logs
// anything; each message then adds one to the count, becomes a second-level
// record whose sequence number is the new count, and raises the highest kind.
//
//   db_msg1, 24 bytes                   db_msg2, 556 bytes
//     0  3   application                  0  3   application
//     3  2   version                      3  2   version
//     5  8   file or request name         5  8   file or request name
//    13  3   database of the file        13  3   blanks
//    16  u32 messages logged             16  u32 sequence number (count after it)
//    20  u32 highest message kind        20  3   database of the file
//                                        23  u8  level (compile: 1 file, 2 domain, 3 field)
//                                        24  22  object name (compile)
//                                        48  u32 message number (compile; 0 from the
//                                                file maintenance routines)
//                                        52  u16 message kind (1 warning, 2-3 error)
//                                        54  u16 text length
//                                        56  500 text in the user's language
#pragma once

#include <cstdint>
#include <span>

#include "core/file_description.h"
#include "core/record_layout.h"

namespace vorn {

struct arb;

inline constexpr FieldLayout kDbMsg1Fields[] = {
    {"appl", 0, 3, FieldKind::text},
    {"ver", 3, 2, FieldKind::text},
    {"name", 5, 8, FieldKind::text},
    {"db", 13, 3, FieldKind::text},
    {"count", 16, 4, FieldKind::uint_le},
    {"highest_kind", 20, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kDbMsg1{"DB_MSG1", 24, kDbMsg1Fields};
static_assert(kDbMsg1.valid());

inline constexpr FieldLayout kDbMsg2Fields[] = {
    {"appl", 0, 3, FieldKind::text},
    {"ver", 3, 2, FieldKind::text},
    {"name", 5, 8, FieldKind::text},
    {"blanks", 13, 3, FieldKind::text},
    {"seq", 16, 4, FieldKind::uint_le},
    {"db", 20, 3, FieldKind::text},
    {"level", 23, 1, FieldKind::uint_le},
    {"object", 24, 22, FieldKind::text},
    {"msg_no", 48, 4, FieldKind::uint_le},
    {"kind", 52, 2, FieldKind::uint_le},
    {"text_len", 54, 2, FieldKind::uint_le},
    {"text", 56, 500, FieldKind::text},
};
inline constexpr RecordLayout kDbMsg2{"DB_MSG2", 556, kDbMsg2Fields};
static_assert(kDbMsg2.valid());
constexpr uint16_t kDbMsgKeyLength = 13;  // application, version, name
constexpr uint16_t kDbMsgTextMax = 500;

// Appends one message to the log: the first-level record keyed by the
// first 13 bytes of msg2_record is read with a hold and counted, msg2_record
// (its bytes 0 to 51 filled by the caller, the sequence number excepted)
// gets the sequence number, the translated text and its kind, and is
// written. Failures are internal errors of module. False after one.
bool log_message(arb* msg1, arb* msg2, uint8_t* msg2_record, uint32_t message, const char* module);

// Logs a message (a numbered message or a file-manager status) about the
// file whose identity (the first 28 bytes of its description) is given.
// A design file is logged under its target application and version.
void db_put_msg(uint32_t message, std::span<const uint8_t, kFdbIdentitySize> identity, arb* msg1, arb* msg2);

// Writes the first-level record of a file or call (count 0, highest kind 0).
// A record already there from an earlier call on the same log is kept and
// counted on. False after an internal error of module.
bool start_log_entry(arb* msg1, const uint8_t* key13, const char* db3, const char* module);

}  // namespace vorn
