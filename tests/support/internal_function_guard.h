// The CALL routines a test installs, put back when the test ends.
//
// The routine table behind CALL is process-wide: a fixture that registers
// routines (register_runtime_services and the like) keeps one of these as a
// member, so that a test program run whole sees the table as it was.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/internal_functions.h"

namespace vorn::test {

class SavedInternalFunctions {
 public:
  SavedInternalFunctions() {
    for (std::string_view name : internal_function_names()) saved_.emplace_back(name, ii_internal_function(name));
  }
  ~SavedInternalFunctions() {
    for (const auto& [name, routine] : saved_) ii_set_internal_function(name, routine);
  }
  SavedInternalFunctions(const SavedInternalFunctions&) = delete;
  SavedInternalFunctions& operator=(const SavedInternalFunctions&) = delete;

 private:
  std::vector<std::pair<std::string_view, InternalFunction>> saved_;
};

}  // namespace vorn::test
