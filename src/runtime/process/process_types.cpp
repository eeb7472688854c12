#include "runtime/process/process_types.h"

namespace vorn {

std::array<ProcessType, kProcTypeCount + 1> process_types{};

void no_type_start(ProcessControl&, uint32_t&) {}
uint32_t no_type_end(ProcessControl&, uint32_t&) { return 0; }
bool no_type_read_next(ProcessControl&) { return false; }
void no_type_summary(ProcessControl&) {}
void no_type_summary_level(ProcessControl&, uint16_t) {}
bool no_type_delete_guard(const ProcessControl&, const ProcessControl&, const uint8_t*) { return false; }

bool known_proc_type(uint8_t type) { return type >= 1 && type <= kProcTypeCount; }

std::string_view proc_type_name(uint8_t type) {
  static constexpr std::string_view kNames[] = {"",       "Menu",       "Input",  "Output", "Action", "Query",
                                                "Subroutine", "Update", "Job",    "Inquiry", "Status"};
  return known_proc_type(type) ? kNames[type] : "unknown";
}

void (*type_run(uint8_t type, uint8_t subtype))(ProcessControl&) {
  if (!known_proc_type(type)) return nullptr;
  const ProcessType& r = process_types[type];
  return subtype != 0 && r.run_other ? r.run_other : r.run;
}

bool proc_type_runs(uint8_t type, uint8_t subtype) {
  return type == kProcSubroutine || type_run(type, subtype) != nullptr;
}

}  // namespace vorn
