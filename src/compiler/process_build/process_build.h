// The process build: turns the design records of one process (its PROCESS
// record and the FRAME, IMAGE, ROW, ITEM, CHR, CHILD, SELECT, SORT and STMT
// records that belong to it) into a compiled process: the control block
// and the sub-files of compiled/em_files.h.
//
// The loader fills a zeroed compile context (context/compile_context.h):
// the PROCESS record, the process it builds for, the force flag, the
// request's application and version, and the level its sub-files are to
// live at; then it runs the build at a new recovery level
// (run_at_new_level). The build
// creates the work files, copies the process definition into the control
// block, opens the application's design files with a scope on the process's
// own records, compiles the references to the system files and the
// primary file, and runs the frame, image, child, selection and query
// steps and the statement compiler in a fixed order. Every failing step
// adds compile errors (context/compile_errors.h) and the build goes on; at
// the end a failed build leaves its level with kMsgBuildFailed.
//
// After a successful build the loader owns what the context holds: the
// control block (pc::em), the open sub-files (pc_sub_files, and the code
// file in pc::stmt) and the data-list table (pc::data_list). After a failed
// one the sub-files are already closed and removed. Slots of the control
// block that would hold addresses or handles are left 0, and every record
// the build writes starts zero-filled, so two builds of one design give
// the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/context/compile_context.h"

namespace vorn {

// The status a failed build leaves its level with.
constexpr uint32_t kMsgBuildFailed = 200140;
// A PROCESS record's key field that is no key of its primary file.
constexpr uint32_t kMsgBadKeyField = 102140;

// The design files of an application, by the slot of the application
// record (cap) the build keeps their access blocks in.
enum class DesignSlot : uint8_t {
  process = 1, row = 2, child = 3, select = 4, sort = 5, element = 6, file = 7,
  item = 8, stmt = 9, chr = 10, image = 12, frame = 13,
};

// Runs pc_bld one recovery level deeper and releases that level after it.
// True when the process was built (the control block's status 0); false
// after a failed build (status kMsgBuildFailed, the compile errors say
// why) or an internal error that left the level (status: the jump's
// code). A zero p.sub_file_level becomes the caller's level.
bool run_at_new_level(pc& p);

// The driver. Returns after a successful build; leaves the current level
// with kMsgBuildFailed after a failed one (the compile errors written, and
// shown first when p.force is set).
void pc_bld(pc& p);

// Copies the request's application and version and the PROCESS record's
// definition into the control block.
void pc_fill_control(pc& p);

// Start-up of the module, once: checks the descriptions of every work file.
// False when one of them cannot be made.
bool pc_init();

// Creates the work files the process type needs, each unless its slot is
// already filled (the data list always afresh). A file that cannot be
// created is reported and the build goes on without it; true.
bool pc_create_work_fis(pc& p);

// Opens the design file of slot for the process's application at the
// build's level and keeps it in the context; null, with the control block's
// status kMsgFileNotFound (and a compile error unless the file simply
// does not exist), when it cannot be opened. Design files of "0DN", and of
// "0DB" while its process "RESTRUCTURE" is built, are memory files.
arb* pc_open_dsn(pc& p, DesignSlot slot);

// The design file of slot attached with the scope of the process's records:
// the first key_length bytes of key 0 (31: process type and name; 36: and
// frame class and number 0, the process's own statements). Null when the
// file is not open or the attach fails.
arb* pc_attach_dsn(pc& p, DesignSlot slot, uint16_t key_length);
void pc_detach_dsn(pc& p, DesignSlot slot);
// Positions the attached design file of slot on the first record of the
// process's scope; false when there is none.
bool pc_start_dsn(pc& p, DesignSlot slot);
// The design file's name, as compile errors name it ("FRAME", ...).
std::string_view design_slot_name(DesignSlot slot);

// Closes and removes the sub-file in slot when it holds no record, and
// clears the slot.
void pc_read_arr(arb*& slot);

// Turns the data list into the data-list table (pc::data_list) and removes
// the data-list and lookup work files.
void pc_load_dlf(pc& p);

// Shows the compile errors of a failed build through the compile-error
// display process. The run-time's display is installed by the engine's
// wiring; empty, the errors stay in the compile-error file unshown.
void pc_mk_surfaces(pc& p);
using ShowCompileErrors = void (*)(pc& p);
extern ShowCompileErrors pc_show_compile_errors;

// A sub-file of the compiled process: its two-letter name and its slot.
struct SubFileRef {
  std::string_view name;
  arb** slot;
};
// Every sub-file slot of the context except the code file (pc::stmt), in
// the order of the control block's file slots.
std::vector<SubFileRef> pc_sub_files(pc& p);

// Closes and removes every sub-file and work file the context holds (the
// code file too) and clears their slots: what a failed build leaves.
void pc_drop_sub_files(pc& p);

}  // namespace vorn
