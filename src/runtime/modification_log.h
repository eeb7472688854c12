// The modification log of an Input process: the STDMLOG work file
// ("0LA", "00", "STDMLOG "), a memory file of 115-byte lines without keys,
// appended in order, that the system process "STANDARD MOD LOG" prints.
// Each logged add, change or delete writes one header line and then one
// line per logged field occurrence.
#pragma once

#include "runtime/process_control.h"

namespace vorn {

// The lines of one operation, written to the STDMLOG file of p's log
// owner: an add and a delete log every field occurrence of the PCF
// record; a change logs the occurrences whose bytes differ from the before
// image, with their old and new values.
void ml_log_add(ProcessControl& p);
void ml_log_delete(ProcessControl& p);
void ml_log_change(ProcessControl& p);

// The Input process's side of the log: a new STDMLOG file for p (the one it
// had is closed and removed), the compiled data elements of the PCF's
// application, and the printing of p's log by "STANDARD MOD LOG".
void ip_open_stdmlog(ProcessControl& p);
void ip_open_delem(ProcessControl& p);
void ip_log_mod(ProcessControl& p);

}  // namespace vorn
