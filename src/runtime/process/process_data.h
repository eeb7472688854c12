// The data of a process, as the phases reach it: its data areas, the
// opening of its files and its suspension into a separate session.
//
// The phases call them through process_data_seams: the sharing table at
// start-up, the data set-up (data_areas.h) and its release, the file
// opening and the suspension, which are pieces of their own.
#pragma once

#include <cstdint>

#include "runtime/process/data_areas.h"
#include "runtime/files/file_opening.h"
#include "runtime/process/process_control.h"
#include "runtime/process/shared_areas.h"
#include "runtime/process/system_areas.h"

namespace vorn {

struct ProcessDataSeams {
  // pi_init_shr_tbl: the sharing table, once at start-up.
  void (*init_sharing)() = pi_init_shr_tbl;
  // pi_init_data: every data area of the process (its data-areas table),
  // between its family level and its surface level; the bytes allocated
  // for new areas other than file slots.
  uint32_t (*init_data)(ProcessControl& p, uint32_t family_level, uint32_t surface_level) = pi_init_data;
  // pi_free_data: gives the process's areas back; with free_all also its
  // tables and pools. Never touches its compiled process (pcb_free does).
  void (*free_data)(ProcessControl& p, uint8_t free_all) = pi_free_data;
  // pi_open_files: the process's files, run at a level of its own; it may
  // leave that level with a result (4 when a file cannot be opened). Empty:
  // the process opens its files from its code.
  void (*open_files)(ProcessControl& p) = pi_open_files;
  // pi_suspend: writes the process to a session file and starts a new
  // session of the program for it; false when it could not. Empty: the
  // process runs in this session, after a message that says so.
  bool (*suspend)(ProcessControl& p) = nullptr;
};
extern ProcessDataSeams process_data_seams;

// The address of a field of one of the process's data areas: the first
// entry of the data list with that application, class (number / 1000000),
// area number (number % 1000000) and kind that is an area of its own (no
// offset) gives its area plus offset; null when none does or it has no
// area yet. index, when given, receives the entry's data-areas index.
uint8_t* pi_find_pass(const ProcessControl& p, const char* application, uint32_t number, uint8_t kind,
                      uint32_t offset, uint32_t* index);

}  // namespace vorn
