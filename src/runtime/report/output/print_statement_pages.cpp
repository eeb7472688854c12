/*
 * Wraps the writing of a PRINT region in two optional page ends. The statement checks the switch
 * before, writes the region, then prints what stands and checks the switch after; a refused write
 * skips those last steps. The interpreter gets here through a function pointer in process_seams,
 * so nothing runs until the install function has set it.
 */
#include "runtime/report/output/print_statement_pages.h"

#include "interpreter/interpreter_seams.h"
#include "runtime/frames/frame_records.h"
#include "runtime/report/output/report_pages.h"
#include "runtime/report/output/report_settings.h"
#include "runtime/report/report_block.h"
#include "runtime/report/report_printing.h"
#include "runtime/report/report_wiring.h"

namespace vorn {

namespace {

// A process without report fields counts as having the switch off.
bool switch_set(const ProcessControl& p, size_t offset) {
  const uint8_t* fields = report_fields(p);
  return fields && fields[offset] == '1';
}

// The type of the frame the statement runs in: a report heading or report
// end frame finishes its page with a page-break line only.
uint8_t current_frame_type(const ProcessControl& p) {
  // A frame number past the table, or a record shorter than its layout, counts as a detail frame.
  if (p.frame.frame >= p.tables.frames.size()) return output_frame::kDetail;
  const std::vector<uint8_t>& record = p.tables.frames[p.frame.frame].record;
  return record.size() >= kCfrm.size ? FrameView{record.data()}.type() : output_frame::kDetail;
}

void finish_page_before(ProcessControl& p) {
  if (switch_set(p, report_field::kNewPageBeforePrint)) op_finish_pg(p, current_frame_type(p));
}

// The waiting lines are printed before the page is finished, so the region still belongs to the
// page being closed.
void print_after(ProcessControl& p) {
  const rpt_blk* rpt = p.report;
  if (rpt && p.report_level == 0 && rpt->current_chain == rpt->body_chain) op_prt_buf(p, false, kPrintWhereItStands);
  if (switch_set(p, report_field::kNewPageAfterPrint)) op_finish_pg(p, current_frame_type(p));
}

}  // namespace

bool print_statement(pcb* process, std::string_view text, uint16_t column, uint16_t rows, uint16_t columns) {
  ProcessControl* p = as_process(process);
  if (!p || !p->report) return false;
  finish_page_before(*p);
  if (!write_print_region(*p, text, column, rows, columns)) return false;
  print_after(*p);
  return true;
}

void install_print_statement_pages() { process_seams.print_region = print_statement; }

}  // namespace vorn
