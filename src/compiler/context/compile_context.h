// The process compile context `pc`: one per build of a compiled process.
//
// It holds the control block being filled, the PROCESS record being
// compiled, the work files that become the compiled process's sub-files,
// the compile-error count and the statement compiler's context (whose
// `process` member points back here, so that the builders reach the
// references and the compile errors of the build).
//
// The process build (process_build/process_build.h) fills it: the loader
// sets the PROCESS record, the pcb, the force flag, the application and
// version and the level the sub-files live at, and takes the control block,
// the sub-files and the data-list table over after a successful build.
// pc_open_work_files creates the few sub-files that the statement compiler,
// the data references and the compile errors write, for tests of those
// alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/instructions/instruction_alloc.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// A design file of an application, opened for the build (its description
// lives as long as the open file).
struct OpenDesignFile {
  char appl[3] = {};
  SysFileDesc desc{};
  arb* access = nullptr;
  arb* scoped = nullptr;  // a process design file: attached with the process's scope
  std::array<uint8_t, 36> scope_key{};  // the key the scope's records begin with
  uint16_t scope_length = 0;
};

struct pcb;

struct pc {
  uint32_t level = 0;                          // the level the work files were created at
  // The level the sub-files the compiled process keeps are created at: the
  // loader's (they outlive the build's own level); the data list, the
  // lookups being built and the design files live at `level`.
  uint32_t sub_file_level = 0;
  pcb* process = nullptr;                      // the process the build is for
  bool force = false;                          // a failed build shows its compile errors
  std::array<uint8_t, kEmControl.size> em{};   // the control block being filled
  const uint8_t* dproc = nullptr;              // the PROCESS record (440 bytes)
  char application[3] = {' ', ' ', ' '};       // the process's application and version
  char version[2] = {'0', '0'};
  uint32_t error_count = 0;                    // compile-error records added by this compile
  uint32_t owner_number = 0;                   // frame, image or child whose statements are compiled
  uint32_t status = 0;                         // message number of the last failed lookup

  // Sub-files and work files (null until created).
  arb* toc_file = nullptr;    // "DB"/"TC": table-of-contents records
  arb* trap_file = nullptr;   // "DB"/"TR": trap records
  arb* ap_file = nullptr;     // "EM"/"AP"
  arb* fi_file = nullptr;     // "EM"/"FI"
  arb* kd_file = nullptr;     // "EM"/"KD": key arrays of the file records
  arb* sd_file = nullptr;     // "EM"/"SD": their segment arrays
  arb* fl_file = nullptr;     // "EM"/"FL"
  arb* cn_file = nullptr;     // "EM"/"CN"
  arb* ct_file = nullptr;     // "EM"/"CT"
  arb* dlf_file = nullptr;    // "EM"/"LF": the data list
  arb* cl_file = nullptr;     // "EM"/"CL"
  arb* li_file = nullptr;     // "EM"/"LI": library subroutines copied in
  arb* rc_file = nullptr;     // "EM"/"RC": the COPY statements in progress (made by the first COPY)
  arb* pk_file = nullptr;     // "EM"/"PK": the primary file's key segments
  arb* sc_file = nullptr;     // "EM"/"SC": scan records
  arb* fr_file = nullptr;     // "EM"/"FR"
  arb* im_file = nullptr;     // "EM"/"IM"
  arb* it_file = nullptr;     // "EM"/"IT"
  arb* dl_file = nullptr;     // "EM"/"DL": compiled lookups
  arb* cr_file = nullptr;     // "EM"/"CR"
  arb* ql_file = nullptr;     // "EM"/"QL"
  arb* qo_file = nullptr;     // "EM"/"QO"
  arb* sr_file = nullptr;     // "EM"/"SR": sum references
  arb* cv_file = nullptr;     // "EM"/"CV": conversion blocks of the primary key
  arb* tdlu_file = nullptr;   // "PC"/"DL": lookups being built
  uint16_t tdlu_count = 0;
  // The data-list table (kDlf entries, data_list_count + 1 of them) made from
  // the data list at the end of the build.
  std::vector<uint8_t> data_list;
  // The text lines of each compiled image ("IM" in key order): rows x
  // columns bytes, row r at (r - 1) x columns.
  std::vector<std::vector<uint8_t>> image_lines;
  // The ELEMENT and FILE files of the applications the build has looked
  // fields and files up in.
  std::vector<std::unique_ptr<OpenDesignFile>> element_files;
  std::vector<std::unique_ptr<OpenDesignFile>> file_files;
  std::unique_ptr<OpenDesignFile> appl_file;  // the APPL file, for the applications' stamps
  // The process's own design files by slot (DesignSlot,
  // process_build/process_build.h).
  std::array<std::unique_ptr<OpenDesignFile>, 14> design;

  sc stmt;  // the statement compiler's context

  pc() { stmt.process = this; }
  pc(const pc&) = delete;
  pc& operator=(const pc&) = delete;
};

// The control block's counters as stored (u32 at the layout's offsets).
uint32_t em_count(const pc& p, std::string_view field);
void em_set_count(pc& p, std::string_view field, uint32_t value);

// Creates one memory work file that `describe` gives at level into slot,
// kept open, unless the slot is filled already. A failure is reported with
// the file's status and the text `failure` (none when null).
using WorkFileFn = bool (*)(fdb&, KeyArray, SegArray);
bool pc_create_fi(arb*& slot, WorkFileFn describe, const char* failure, uint32_t level);

// Creates, at level, the work files that pc lacks of: TOC and trap records,
// applications, work fields, constants, token domains and the data list;
// sets the control block's format version, application, version, process
// type and name (from dproc when given). False, with an internal error of
// module "PC" naming the file, when one cannot be created.
bool pc_open_work_files(pc& p, uint32_t level);

// The design file of an application (fd_element, fd_file, ...) from the
// build's list of open ones, opened at the build's level on first use;
// null when it cannot be opened.
using DesignFileFn = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
arb* pc_design_file(pc& p, std::vector<std::unique_ptr<OpenDesignFile>>& open, DesignFileFn describe,
                    std::string_view appl, std::string_view ver);

}  // namespace vorn
