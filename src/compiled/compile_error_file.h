// The compile-error file: where the process build and the statement
// compiler leave the faults they find, and what the run-time's display
// process "EM BUILD ERRORS" shows.
//
// A memory file of application "0LA", version "00", named "CMPLERR ",
// created once per run at the system level by the run-time services'
// start-up (rt_cmpl_err, interpreter/error_display.h); the records of every
// compile of the run accumulate in it. Record, 1128 bytes, zero-filled
// first:
//
//   0     char[3]  application of the process being compiled
//   3     char[2]  its version
//   5     u8       process type
//   6     char[30] process name
//   36    u32      sequence number of the error within this compile, from 1
//   40    u32      message number
//   44    u16      length of the copied design record
//   46    u16      kind of the copied record (CmplErrKind, compiler/compile_errors.h)
//   48    char[22] name the error is about (file, field, label), or blanks
//   70    u8       '*'
//   72    ...      the design record, as many bytes as its kind's length
//   1048  char[80] statements: the first 79 characters of the statement's
//                  display line, then a blank; blanks for other kinds
//
// Key 0 of five segments: application (0, 3), version (3, 2), process type
// (5, 1, binary), process name (6, 30), sequence number (36, 4, binary).
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "core/record_layout.h"
#include "core/system_files.h"

namespace vorn {

constexpr uint16_t kCmplErrRecordSize = 1128;

inline constexpr FieldLayout kCmplErrFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"version", 3, 2, FieldKind::text},
    {"proc_type", 5, 1, FieldKind::uint_le},
    {"proc_name", 6, 30, FieldKind::text},
    {"sequence", 36, 4, FieldKind::uint_le},
    {"message", 40, 4, FieldKind::uint_le},
    {"record_length", 44, 2, FieldKind::uint_le},
    {"kind", 46, 2, FieldKind::uint_le},
    {"name", 48, 22, FieldKind::text},
    {"star", 70, 1, FieldKind::text},
    {"record", 72, 976, FieldKind::bytes},
    {"line", 1048, 80, FieldKind::text},
};
inline constexpr RecordLayout kCmplErr{"CMPL_ERR", kCmplErrRecordSize, kCmplErrFields};
static_assert(kCmplErr.valid());
constexpr uint16_t kCmplErrKeyLength = 40;
constexpr uint16_t kCmplErrProcessKeyLength = 36;  // the key without the sequence number

// The file's description; false when the arrays are too small for its key.
bool fd_cmplerr(fdb& fd, KeyArray kd, SegArray sd);

// The open file, or null before the run-time's start-up created it (or
// when it could not). The start-up that creates it records it here.
arb* cmpl_err_file();
void set_cmpl_err_file(arb* file);

}  // namespace vorn
