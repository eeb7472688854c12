/*
 * Gives four process types the same table row, so they share one set of run, read and summary
 * functions. Two small adapters fit the summary functions, which take their level from the output
 * state, to the table.
 */
#include "runtime/report/output/record_driven_types.h"

#include "runtime/process/process_types.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/summary_chain.h"
#include "runtime/types/recorddriven/record_driven_run.h"

namespace vorn {

namespace {

void set_summary_level(ProcessControl& p, uint16_t level) { output_state(p).sums.level = level; }

void roll_totals(ProcessControl& p, uint16_t level) {
  // op_roll_totals gets no level argument, so the level must be stored first.
  set_summary_level(p, level);
  op_roll_totals(p);
}

}  // namespace

void install_record_driven_types() {
  for (uint8_t type : {kProcAction, kProcUpdate, kProcJob, kProcStatus})
    process_types[type] = ProcessType{.run = ap_run,
                                      .restore_position = ap_restore_pos,
                                      .read_next = ap_read_next,
                                      .build_summary = op_bld_sum,
                                      .set_summary_level = set_summary_level,
                                      .roll_totals = roll_totals};
}

}  // namespace vorn
