// The data areas of a starting process (pi_init_data) and their release
// (pi_free_data).
//
// A process's compiled data list names every area its code and frames
// address; pi_init_data gives each entry an address in the process's
// data-areas table. Entries of kinds 0 (field areas) and 1 (file slots:
// the file control areas of interpreter/file_control_area.h) are areas of
// an application shared through the SAA records of the class's owner
// (shared_areas.h); kinds 2 to 6 are private areas of the process. An
// entry with an offset lies inside the area of the entry before it with
// the same class, application, area number and kind.
//
// Walk order: the data list's stored order (class, application, area
// number, kind, offset), so an area's own entry comes before the entries
// that lie inside it.
//
// A new file slot is zeroed and gets its file number (the key of its
// compiled file record), open state 1 and the process's pool level as its
// open level. A temporary file of a class (open parameter bit 0) gets open
// state 2 and, in the process's create_levels, the pool level of that
// class's owner.
//
// Resume (a pending session key) and the parent's pending queries are the
// engine's services (runtime_environment.h). A temporary file of a class
// whose owner is suspended, and would share the class with its parent were
// it not, is copied from that parent's file (temporary_file_copy.h).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/process/process_control.h"

namespace vorn {

// pi_init_data: every data area of p; the bytes allocated for new areas
// other than file slots.
uint32_t pi_init_data(ProcessControl& p, uint32_t family_level, uint32_t surface_level);
// pi_free_data: gives p's SAA records back; with free_all also its areas,
// pools and tables. Writes nothing back to any file.
void pi_free_data(ProcessControl& p, uint8_t free_all);

// pi_init_area: the initial value of an area by its entry's initial-value
// kind (1 the file's initial record, 2 the field's initial constant, other
// zeros).
void pi_init_area(uint8_t* area, const ProcessControl& p, const uint8_t* entry, uint32_t size);
// pi_init_area_fi: the file number of a file slot's compiled file record
// (0 after an internal error).
uint16_t pi_init_area_fi(const ProcessControl& p, const uint8_t* entry);

// The pool level of the owner of an area class: where the class's areas
// and files are made (p's own level when the owner is gone).
uint32_t pi_owner_level(const ProcessControl& p, uint32_t area_class);

// pi_ap_ver: the version under which p sees the application.
std::string pi_ap_ver(const ProcessControl& p, std::string_view appl);

}  // namespace vorn
