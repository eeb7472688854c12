// What the compile functions of the file statements share: the file a
// statement names, resolved to its application and file records, and the
// start every one of them makes (file_statements.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "compiled/compiled_records.h"
#include "compiler/context/compile_context.h"
#include "compiler/statements/file_statements.h"

namespace vorn {

// Where a statement names its file: application (3) and file name (8).
constexpr size_t kStmtFileAppl = 88;
constexpr size_t kStmtFileName = 91;

// The file of a statement: its application and file records; changes to
// the file record are kept by save.
struct StatementFile {
  char appl[3] = {};
  char name[8] = {};
  std::array<uint8_t, kCap.size> cap{};
  std::array<uint8_t, kCfi.size> cfi{};

  FileTarget target() const;
  uint8_t storage_kind() const;
  uint8_t organisation() const;
  bool variable_length() const;
  void add_access(uint8_t bits);
  void add_options(uint32_t bits);
  void clear_start_open_check();
  // The process's primary file (the control block's application and name).
  bool is_primary(const pc& p) const;
  bool save(pc& p) const;
};

enum class FileStart : uint8_t { resolved, aborted, failed };

// Resolves an application and file name. An application the build does not
// know becomes an abort instruction (FileStart::aborted: the statement
// counts as compiled); a file that cannot be resolved is reported (102450).
FileStart sc_resolve_file(sc& ctx, std::string_view appl, std::string_view name, StatementFile& f);
// Stores the verb's message and resolves the file at the statement's bytes
// 88-98.
FileStart sc_start_file_statement(sc& ctx, uint32_t message, StatementFile& f);
// The frame of a file statement's compile function: the start, then
// body(file) when the file is resolved; an aborted statement counts as
// compiled.
template <typename Body>
bool sc_file_statement(sc& ctx, uint32_t message, Body body) {
  StatementFile f;
  const FileStart start = sc_start_file_statement(ctx, message, f);
  if (start != FileStart::resolved) return start == FileStart::aborted;
  return body(f);
}
// The on-error mode at byte `at`: 0 to 3; else reported (102630).
bool sc_check_on_error(sc& ctx, size_t at, uint8_t& mode);
// A disk or memory file; else reported (103330).
bool sc_check_storage_kind(sc& ctx, const StatementFile& f);
// The result of a builder: a failure is reported with the message it left.
bool sc_built(sc& ctx, bool placed);

}  // namespace vorn
