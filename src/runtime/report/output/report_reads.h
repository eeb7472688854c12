// How an Output run reads its primary file: one read-next turned into what
// the report does with it. A primary file opened as a sorted query reports
// group starts and ends with their levels besides the records
// (runtime/types/query/query_events.h); a plain file only records. This is the
// one place the run looks at a read's outcome.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

enum class ReportReadKind : uint8_t { kRecord, kGroupStart, kGroupEnd, kEnd, kFailure };

struct ReportRead {
  ReportReadKind kind = ReportReadKind::kFailure;
  uint16_t level = 0;
  uint32_t status = 0;  // the primary file's status after the read
};

// Reads the next record (or group event) of the process's primary file.
ReportRead read_report_record(ProcessControl& p);

}  // namespace vorn
