// Compile errors: one record of the compile-error file per fault the
// process build or the statement compiler finds in a process's design.
//
// The file is a memory file of application "0LA", version "00", named
// "CMPLERR ", created once per run at the system level by the run-time
// services' start-up (rt_cmpl_err, interpreter/error_display.h); the
// records of every compile of the run accumulate in it, and the display
// process "EM BUILD ERRORS" shows them. Record, 1128 bytes, zero-filled
// first:
//
//   0     char[3]  application of the process being compiled
//   3     char[2]  its version
//   5     u8       process type
//   6     char[30] process name
//   36    u32      sequence number of the error within this compile, from 1
//   40    u32      message number
//   44    u16      length of the copied design record
//   46    u16      kind of the copied record (CmplErrKind)
//   48    char[22] name the error is about (file, field, label), or blanks
//   70    u8       '*'
//   72    ...      the design record, as many bytes as its kind's length
//   1048  char[80] statements: the first 79 characters of the statement's
//                  display line, then a blank; blanks for other kinds
//
// Key: application, version, process type, process name, sequence number.
// A compile first removes the records an earlier compile of the same
// process left, so its sequence numbers never collide with them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "core/record_layout.h"
#include "interpreter/error_display.h"

namespace vorn {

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

// What this compiler cannot compile: a statement whose verb has no compile
// function in this build or whose verb code is outside the table, or a
// field or file whose class bytes lie outside their table.
constexpr uint32_t kMsgNotCompilable = 102800;

// Kinds of design record a compile error copies.
enum class CmplErrKind : uint16_t {
  process = 1, frame = 2, image = 3, child = 4, item = 5, chr = 6, statement = 7, select = 8, sort = 9,
};

// The length of a kind's design record; 0 for a kind not in the table.
uint16_t cmpl_err_record_length(uint16_t kind);

// Adds one compile error. record: the design record; a shorter record than
// the kind's length (the compiled child record of the selection pass) is
// copied as far as it goes, the rest stays zero. name: the name the error is
// about, at most 22 bytes of it used; empty for none. A kind not in the
// table, or no compile-error file, is an internal error and adds nothing; a
// failed write is reported with the file's status. The compile goes on.
void pc_add_cmpl_err(pc& p, uint16_t kind, std::span<const uint8_t> record, uint32_t message,
                     std::string_view name = {});

// Removes the compile errors an earlier compile of the process left in the
// file, and restarts the count. Called when a compile begins.
void pc_drop_cmpl_errs(pc& p);

}  // namespace vorn
