#include "runtime/report/output/report_reads.h"

#include "files/status/file_status.h"
#include "runtime/files/primary_records.h"
#include "runtime/types/query/query_events.h"

namespace vorn {

ReportRead read_report_record(ProcessControl& p) {
  const bool ok = pi_readnext(p, 0);
  const QueryEvent e = query_event(*p.pcf_access, ok);
  ReportRead r;
  r.level = e.level;
  r.status = e.status;
  switch (e.kind) {
    case QueryEventKind::kGroupStart: r.kind = ReportReadKind::kGroupStart; break;
    case QueryEventKind::kGroupEnd: r.kind = ReportReadKind::kGroupEnd; break;
    case QueryEventKind::kRecord: r.kind = ReportReadKind::kRecord; break;
    case QueryEventKind::kEndOfResult: r.kind = ReportReadKind::kEnd; break;
    case QueryEventKind::kFailure:
      // A plain file that has no more records ends the same way.
      r.kind = e.status == kFmNotFound || e.status == kFmKeyNotFound ? ReportReadKind::kEnd : ReportReadKind::kFailure;
      break;
  }
  // A record an event point refused (its result word set) is still a
  // record the report shows; only a failed file call ends the report.
  if (!ok && r.kind == ReportReadKind::kFailure && p.result() != 32) r.kind = ReportReadKind::kRecord;
  return r;
}

}  // namespace vorn
