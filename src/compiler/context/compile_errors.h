// Compile errors: one record of the compile-error file per fault the
// process build or the statement compiler finds in a process's design.
//
// The file, its record and key: compiled/compile_error_file.h.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiled/compile_error_file.h"
#include "compiler/context/compile_context.h"
#include "core/record_layout.h"

namespace vorn {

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
