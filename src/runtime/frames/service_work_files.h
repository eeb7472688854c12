// The work files of the service processes (service_records.h): created
// once at the system level, then written before a service process runs and
// read back after it. Each call reports its own failure through err_report
// with the file's status and answers false; the caller then leaves the
// service out.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"

namespace vorn {

enum class WorkFile : uint8_t { entry, help, helpopt };

// Creates the three files (the ENTRY file with its one record of blanks).
// False when one could not be made.
bool create_service_work_files();

// The access block of a work file; null before it was made.
arb* service_work_file(WorkFile file);

// Writes the one record of ENTRY or HELP: rewritten when it is there,
// else written.
bool write_single_record(WorkFile file, const uint8_t* record);

// Reads record 1 of ENTRY or HELP into record (the file's record length).
bool read_single_record(WorkFile file, uint8_t* record);

// HELPOPT: every record deleted; one record added.
bool empty_helpopt();
bool write_helpopt(const uint8_t* record);

}  // namespace vorn
