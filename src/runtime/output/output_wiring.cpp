/*
 * Sets up the output side by running its three installers in turn, the summary seams first.
 */
#include "runtime/output/output_wiring.h"

#include "runtime/output/output_run.h"
#include "runtime/output/print_statement_pages.h"
#include "runtime/output/summary_chain.h"

namespace vorn {

void install_output_processes() {
  install_summary_seams();
  install_output_run();
  install_print_statement_pages();
}

}  // namespace vorn
