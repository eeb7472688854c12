// The ELEMENT design files a Query process keeps open while the user edits
// its selection in "QSLCT EDIT": the field checks of the editing screens
// (QP_CHK_SLCT, QP_CHK_SORT) look every typed field up in the dictionary of
// its application, and find the files already open here instead of opening
// and closing one per look-up.
//
// Open-element file: a memory work file of module "QP", name "OP", made at
// start-up beside the pending-query file, 12-byte records, little-endian:
//    0 u32  the query process (its handle)
//    4 3    an application
//    7 1    not set
//    8 u32  the access block of that application's ELEMENT file (a handle)
// Key 0: the process (u32 binary) and the application, no duplicates.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

namespace open_element_record {
constexpr size_t kSize = 12;
constexpr size_t kProcess = 0, kApplication = 4, kAccess = 8;
}  // namespace open_element_record

// The open-element file, made once per run of the runtime (at start-up,
// beside the pending-query file); false (reported "can't create open")
// when it cannot be made.
bool qp_create_open();
// Closes it and forgets it (the end of a run of the engine).
void qp_end_open();

// qp_open_proto: opens, at p's pool level, the ELEMENT file of "0LA" and
// of each application a selection line of p's query compares with a
// constant (its left field's; blank: the application of the file the
// query reads), in line order, each once per process; version "00" for a
// system application, else p's version. A file that cannot be opened is
// left out: its fields are then looked up as before.
void qp_open_proto(ProcessControl& p);
// qp_clr_file: closes every ELEMENT file opened for p and deletes its
// records.
void qp_clr_file(ProcessControl& p);

// The ELEMENT file open for the query process and the application; null
// when none is.
arb* query_element_file(const ProcessControl& query, std::string_view application);
// The applications whose ELEMENT files are open for the process, in key
// order.
std::vector<std::string> query_element_applications(const ProcessControl& query);

}  // namespace vorn
