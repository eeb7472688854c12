/*
 * Lets a process started as a subprocess log into its invoker's message file, through the type
 * table's start hook.
 */
#include "runtime/types/subroutine_process.h"

#include "runtime/process/process_types.h"

namespace vorn {

void su_setup(ProcessControl& p, uint32_t&) {
  const ProcessControl* invoker = p.parent;
  // A null invoker, or one without a message file, leaves p's own in place.
  if (p.invoc_type() == kInvocSubprocess && invoker && invoker->message_file) p.message_file = invoker->message_file;
}

// Replaces the whole row: members other than start return to their defaults.
void install_subroutine_process() { process_types[kProcSubroutine] = ProcessType{.start = su_setup}; }

}  // namespace vorn
