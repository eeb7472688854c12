// The data of a process, as the phases reach it: its data areas, the
// opening of its files, its suspension into a separate session, and the
// system data areas the invocation reads.
//
// The data set-up proper (shared application areas, the sharing table,
// initial values, the system areas and the primary file's scope) and the
// file opening are their own piece of the runtime; the phases call them
// through process_data_seams. Until that piece fills them, the defaults
// below give a process what it needs to run its code on its own: an area of
// its own for every entry of its data list, the record areas of its files
// with the files' initial records, their file control areas naming their
// files, the identity and database bytes of its system areas that
// invocation and resolution read, and its message file. Nothing is shared
// with the parent; every file slot is left to be opened, which the file
// opening (runtime/file_opening.h) does before event point 1.
#pragma once

#include <cstdint>

#include "runtime/file_opening.h"
#include "runtime/process_control.h"

namespace vorn {

// The defaults of init_data and free_data.
uint32_t own_data_areas(ProcessControl& p, uint32_t family_level, uint32_t surface_level);
void free_own_data_areas(ProcessControl& p, uint8_t free_all);

struct ProcessDataSeams {
  // pi_init_shr_tbl: the sharing table, once at start-up. Empty: none.
  void (*init_sharing)() = nullptr;
  // pi_init_data: every data area of the process (its data-areas table),
  // between its family level and its surface level; the bytes allocated
  // for new areas other than file slots.
  uint32_t (*init_data)(ProcessControl& p, uint32_t family_level, uint32_t surface_level) = own_data_areas;
  // pi_free_data: gives the process's areas back; with free_all also its
  // tables and pools. Never touches its compiled process (pcb_free does).
  void (*free_data)(ProcessControl& p, uint8_t free_all) = free_own_data_areas;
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

// System data areas: data-areas table indexes, and the bytes this part of
// the runtime reads or writes.
namespace sysarea {
constexpr uint32_t kPrintRequest = 1, kRequest = 5, kScreen = 7, kDatabase = 9, kProcess = 11, kUserId = 16;
constexpr size_t kSeparateSession = 630;  // area 1: "1" runs a suspended process in a new session
constexpr size_t kRequestedDb = 30;       // area 5
constexpr size_t kScreenAppl = 66;        // area 7: taken (and blanked) by a request without application
constexpr size_t kCurrentDb = 0;          // area 9
constexpr size_t kControlByte = 3;        // area 9: 2 = the profile's security bits apply
constexpr size_t kWorkAppl = 124, kWorkVer = 127;  // area 9
constexpr size_t kProcAppl = 0, kProcVer = 3, kProcType = 5, kProcName = 6, kProcArgument = 43;  // area 11
}  // namespace sysarea

// A system area of the process with at least `needed` bytes: the area of
// that index when the data list holds it as an area of "0LA" (the system
// areas lead every data list whose application "0LA" is there), else null.
uint8_t* system_area(const ProcessControl& p, uint32_t index, size_t needed);

// The process's current database (area 9; without system areas the one
// its file statements use).
const char* current_database(const ProcessControl& p);

// The address of a field of one of the process's data areas: the first
// entry of the data list with that application, class (number / 1000000),
// area number (number % 1000000) and kind that is an area of its own (no
// offset) gives its area plus offset; null when none does or it has no
// area yet. index, when given, receives the entry's data-areas index.
uint8_t* pi_find_pass(const ProcessControl& p, const char* application, uint32_t number, uint8_t kind,
                      uint32_t offset, uint32_t* index);

}  // namespace vorn
