/*
 * Calls the installers of the output processes' parts one after another; it keeps no state and
 * hands back no result.
 */
#include "runtime/report/output/output_wiring.h"

#include "runtime/report/output/output_run.h"
#include "runtime/report/output/print_statement_pages.h"
#include "runtime/report/output/record_driven_types.h"
#include "runtime/report/output/summary_chain.h"

namespace vorn {

void install_output_processes() {
  install_summary_seams();
  install_output_run();
  install_record_driven_types();
  install_print_statement_pages();
}

}  // namespace vorn
