// The field statements: APPEND (verb 4), SET (69), SET TEMP (73), SET TOT
// (74), STORE (75) and RESTORE (62). Each moves a value between fields,
// converting it where the data types differ; the conversion for each pair
// of types is chosen here and placed through the move and field builders.
//
// Operand areas of the statement record (offsets in the record):
//   APPEND    88 destination, 118 source, 148 u8 blanks between
//   SET       88 destination, 118 source
//   SET TEMP  88 start in the TEMP field, 92 number of characters, 100
//             start in the named field (count operands); 96 "FROM" or
//             "INTO"; 104 the named field; 134 five characters that end
//             the TEMP field's name
//   SET TOT   88 destination, 118 the total
//   STORE, RESTORE  88 the field, or 92 application (3) and 95 file name
//             (8, blanks to 116); 118 u8 area: 1 FIELD, 3 RECORD, 6
//             DEFAULT RECORD, 7 DEFAULT FIELD
#pragma once

#include <cstdint>

#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

constexpr uint32_t kMsgAppendRefused = 100980;
constexpr uint32_t kMsgNotAlpha = 102230;
constexpr uint32_t kMsgSetRefused = 101690;
constexpr uint32_t kMsgSetTempRefused = 101730;
constexpr uint32_t kMsgSetTempKeyword = 102460;
constexpr uint32_t kMsgSetTotRefused = 101740;
constexpr uint32_t kMsgStoreRefused = 101750;
constexpr uint32_t kMsgRestoreRefused = 101620;
constexpr uint32_t kMsgStoreArea = 102960;
constexpr uint32_t kMsgStoreNoApplication = 102270;
constexpr uint32_t kMsgStoreFile = 102440;

bool cmpl_append(sc& ctx);
bool cmpl_set(sc& ctx);
bool cmpl_set_temp(sc& ctx);
bool cmpl_set_tot(sc& ctx);
bool cmpl_store(sc& ctx);  // STORE and RESTORE

}  // namespace vorn
