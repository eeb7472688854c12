// Statements of one process compiled by the statement compiler and run by
// the interpreter, as a loaded process runs them: the statement records go
// into a STMT work file, sc_cmpl compiles them, and the code blocks, the
// constants and a zeroed area for every data-list entry are laid out as
// the process loader lays them out. The engine must run on a data root
// that holds the dictionary the statements name (write_work_fields).
//
// Used by the compile-and-run tests and by the dispatch benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "compiler/context/compile_context.h"
#include "core/process_blocks.h"
#include "support/design_builders.h"

namespace vorn::test {

// A work field of an application, in an area of its own.
struct WorkField {
  std::string name;
  uint8_t type = 1;
  uint16_t length = 1;
  uint8_t digits = 0;  // numbers: digits; dates: the highest element
  uint8_t scale = 0;   // numbers: decimals; dates: the lowest element
  bool is_signed = false;
  std::string mask{};  // blank for none
  uint8_t justification = 0;
  std::string token_domain{};  // a code field's token domain, shown in token_length characters
  uint16_t token_length = 0;
};

LayoutRecord work_field_record(const WorkField& f, uint32_t area);

// The ELEMENT design file of the application: the fields in the areas
// first_area, first_area + 1, ...
::testing::AssertionResult write_work_fields(std::string_view appl, std::string_view ver,
                                             const std::vector<WorkField>& fields, uint32_t first_area);

class CompiledStatements {
 public:
  CompiledStatements() = default;
  CompiledStatements(const CompiledStatements&) = delete;  // the tables point into it
  CompiledStatements& operator=(const CompiledStatements&) = delete;

  // Opens the build files of process `type` `name` of the application and
  // version, and its empty STMT work file, at the system level.
  ::testing::AssertionResult open(std::string_view appl, std::string_view ver, uint8_t type, std::string_view name);

  ::testing::AssertionResult add(const LayoutRecord& statement);
  // Compiles every statement added and loads what the compile made; false
  // when a statement failed (its compile error is in the error file).
  bool compile();

  // Lays out the code blocks, the constants and the data areas the build
  // made so far. An area, once made, stays for the life of this object, so
  // addresses into it stay good across loads.
  void load();
  // The data area of a data-list entry; null for a reference the data list
  // does not have.
  uint8_t* slot(uint32_t ira) const { return ira >= 1 && ira < slots_.size() ? slots_[ira] : nullptr; }

  // Runs the code of an event point at a level of its own, as loaded: 1
  // when it ended, else the leave code; the condition word it ended with
  // in `result`.
  uint32_t execute(uint8_t event_point, uint32_t& result);

  pc p;
  EM em;
  pcb process;
  // The block the code runs as: the process above, or one a test puts in
  // its place (a block of the process runtime, to have a parent).
  pcb* runner = &process;

 private:
  static constexpr size_t kAreaSize = 4096;
  using AreaKey = std::tuple<uint8_t, std::string, uint32_t, uint32_t, uint8_t>;
  void load_code();
  void load_data();

  LayoutRecord process_record_{kProcess};
  std::unique_ptr<OpenWorkFile> stmt_file_;
  std::map<AreaKey, std::unique_ptr<std::array<uint8_t, kAreaSize>>> areas_;
  std::vector<uint8_t*> slots_, blocks_, constants_;
};

}  // namespace vorn::test
