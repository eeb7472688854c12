// Sum references ("SR"): one record per occurrence of a field that a TOTAL
// statement or a total item adds up; the run time keeps a 28-byte sum entry
// per record, by its sum number. The statement compiler asks for them while
// it parses a total destination, the item step for a total item.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/compiled_element.h"

namespace vorn {

// Sum kinds of pc_sum.
constexpr uint8_t kSumPlain = 1;
constexpr uint8_t kSumTotal = 2;
// What pc_sum answers after an internal error (sum numbers start at 0).
constexpr uint16_t kNoSum = 0xFFFF;

// The sum number of occurrence `occurrence` of the field e (as pc_fld gave
// it) of application appl: its records are added on first use, one per
// occurrence; kind kSumTotal marks the occurrence's record a total. kNoSum
// after an internal error.
uint16_t pc_sum(pc& p, std::string_view appl, const celem& e, uint16_t occurrence, uint8_t kind);

}  // namespace vorn
