// The built-in service processes: the keys SCAN, SELECT KEY, SET ATTRIBS,
// HELP ON ITEM, HELP ON OPT, DIRECT PROC1 and DIRECT PROC2 of an
// interactive screen, and the KEATERM processes at the start of an image
// and after a child, are served by processes the engine starts on the
// user's behalf (design processes of "0LA", "0AD" or of the application).
// The frame processor hands them what they need through the memory work
// files ENTRY, HELP and HELPOPT (service_records.h) and takes their
// answers back from the same files.
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "runtime/frames/image_execution.h"
#include "runtime/process/process_control.h"

namespace vorn {

// Creates the three work files (a record of blanks in ENTRY) and prepares
// the seven service requests; once at start-up, at the system level.
// Failures: "can't create ENTRY file", "can't create HELP file", "can't
// create HELPOPT file" through err_report.
void fp_init_services();

// The file descriptions of the work files.
void fd_entry(fdb& fd);
void fd_help(fdb& fd);
void fd_helpopt(fdb& fd);

// Fills a HELP record (kHelpRecord.size bytes) for the item with number
// `item` (an index of p.tables.items) of the running process.
void fp_bld_help(ProcessControl& p, uint8_t* record, uint32_t item);

// "KEATERM (AFTER CHILD)": the KEATERM process after a child of an input
// frame's image (invoc_chld runs it when VORN_KEATERM is set).
void keaterm_after_child(ProcessControl& p);

// Runs a service process for the running process. True when SCAN left 22
// in the option field, or when SELECT KEY changed the primary file's key;
// false otherwise. The image's window is inactive while the service runs
// (the image's run sees to it).
bool run_service_process(ProcessControl& p, ServiceProcess service);

}  // namespace vorn
