// The modification log of an Input process: the STDMLOG work file
// ("0LA", "00", "STDMLOG "), a memory file of 115-byte lines without keys,
// appended in order, that the system process "STANDARD MOD LOG" prints
// (the line: runtime/types/input/modification_log_record.h).
//
// Each logged add, change or delete writes one header line (the PCF's
// application and file label, the record's key shown in at most 40
// characters) and then one line per logged field occurrence. The fields
// are the PCF's field records of the compiled process ("FL", in record
// order) with their data elements from the application's ELEMENT file,
// which the Input process opens for the log (ip_open_delem).
//
// The Input process that owns a log creates its STDMLOG (ip_open_stdmlog)
// and prints it when it ends (ip_log_mod); a SUBPROCESS Input process logs
// into its parent's. ip_log_mod hands the log to the Output type's
// print_log step (runtime/report/output/output_run.h): it runs "STANDARD
// MOD LOG" over the lines; without it the log stays as written.
#pragma once

#include <cstdint>

#include "core/system_files.h"
#include "runtime/process/process_control.h"
#include "runtime/process/process_types.h"

namespace vorn {

// The lines of one operation, written to the STDMLOG file of p's log
// owner: an add and a delete log every field occurrence of the PCF
// record; a change logs the occurrences whose bytes differ from the before
// image, with their old and new values. A compiled record, element or
// value that cannot be found is an internal error (module "PIPCF"); what
// can still be logged is. A process without a log owner logs nothing.
void ml_log_add(ProcessControl& p);
void ml_log_delete(ProcessControl& p);
void ml_log_change(ProcessControl& p);
// The Input type's record step: the add, change or delete of a process
// that has a log owner goes to the log by the routines above.
void ml_log_record(ProcessControl& p, RecordChange change);

// The description of STDMLOG: a memory file of 115-byte records without
// keys (organisation 2), owner "0LA" version "00", named at the owner
// level first_word.
bool fd_stdmlog(fdb& fd, uint32_t first_word);

// A new, empty STDMLOG for p at the family level, kept as p.mod_log; one
// p had before is closed and removed first. False after an internal error
// ("runtime STDMLOG file create failed"), p.mod_log null.
bool ip_open_stdmlog(ProcessControl& p);

// Opens the ELEMENT file of the PCF's application and version (from its
// compiled application record) at the family level as p.elements. False
// after an internal error ("can't locate pcf cap", "can't open pcf delem
// file").
bool ip_open_delem(ProcessControl& p);

// Prints the log of a process that owns one: positions its STDMLOG at the
// first line and, when there is one, hands the log to the Output type's
// print_log.
// A print that ends with result 37 is passed on: the current level is left
// with 37.
void ip_log_mod(ProcessControl& p);

}  // namespace vorn
