// Descriptions of the compiled process's sub-files and of the work files
// its build, loader and debugger use, and of the IMAGE and SORT design
// files the build reads.
//
// Every sub-file is a memory work file (storage kind 2) of module "EM"
// named by two letters, except the code file (module "IN", fd_work2024 in
// core/system_files.h). Each is described once, in kWorkFiles below: record
// length, variable or fixed, and its keys as (field number, offset, length,
// type) segments, all ascending, with the key's flag byte (bit 0:
// duplicates allowed; 8: the index is built when first used).
//
//   "AP" 124   cap records               "CN" var 32767  constants
//   "FI" 160   cfi file records          "CV" var 200    conversion blocks
//   "FL" 88    cfld work fields          "KD" var 2024   key arrays
//   "FR" 140   cfrm frames               "SD" var 2024   segment arrays
//   "IM" 200   cimg images               "DL" 24         cdlu lookups
//   "CR" 36    cchr characters           "PK" 8          primary-key segments
//   "CL" 176   cchld children            "QL" 112        query selections
//   "IT" 388   citm items                "QO" 92         query sort keys
//   "CT" 28    token domains             "SR" 24         sum references
//   "LI" 48    library records           "SC" 12         scan records
// and the work files: "EM"/"CA" (cache of control blocks), "EM"/"LF" (data
// list), "EM"/"RC" (COPY guard), "EM"/"SB" (scan requests), "DB"/"TC" and
// "DB"/"TR" (table of contents and traps, 12 each), "PC"/"DL"
// (lookups being built), "PC"/"ST" (generated statements), "PC"/"CD" and
// "PC"/"MP" (selection moves and maps).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/record_layout.h"
#include "core/system_files.h"

namespace vorn {

// Largest key and segment counts of the descriptions below.
constexpr size_t kMaxWorkKeys = 4;
constexpr size_t kMaxWorkSegs = 13;

struct WorkFileDesc {
  fdb fd;
  kdb keys[kMaxWorkKeys];
  key_seg segs[kMaxWorkSegs];
};

// One key segment, with the key it belongs to and that key's flag byte;
// a file's segments are listed key by key.
struct WorkSeg {
  uint8_t key;
  uint8_t flags;
  uint16_t fld;
  uint16_t off;
  uint16_t len;
  uint8_t type;
};

struct WorkFileSpec {
  std::string_view function;  // the describing function's name
  std::string_view module;
  std::string_view name;
  uint16_t rec_len;
  bool var_len;
  std::span<const WorkSeg> segs;
  RecordLayout layout;  // the record's layout table when this folder owns it, else size 0
};

// The catalogue of every work file above.
extern const std::span<const WorkFileSpec> kWorkFiles;
const WorkFileSpec* work_file_spec(std::string_view module, std::string_view name);

// Fills fd, kd and sd from a catalogue entry (internal error and false when
// the arrays are too short).
bool describe_work_file(const WorkFileSpec& spec, fdb& fd, KeyArray kd, SegArray sd);

// The em_def_file family: one per work file of module "EM".
bool em_fd_ca(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_ap(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_cl(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_cr(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_dl(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_fi(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_fl(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_fr(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_im(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_it(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_li(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_cn(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_cv(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_ct(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_lf(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_ql(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_qo(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_kd(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_pk(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_rc(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_sb(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_sc(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_sd(fdb& fd, KeyArray kd, SegArray sd);
bool em_fd_sr(fdb& fd, KeyArray kd, SegArray sd);

// The table-of-contents and trap records of the statement compiler
// (debug_records.h), keyless, in the order written.
bool fd_dbg_toc(fdb& fd, KeyArray kd, SegArray sd);   // "DB"/"TC"
bool fd_dbg_trap(fdb& fd, KeyArray kd, SegArray sd);  // "DB"/"TR"

// The build's own work files of module "PC".
bool fd_pc_tdlu(fdb& fd, KeyArray kd, SegArray sd);  // "DL": lookups being built
bool fd_pc_stmt(fdb& fd, KeyArray kd, SegArray sd);  // "ST": STMT records, with STMT's key
bool fd_slct_cdb(fdb& fd, KeyArray kd, SegArray sd); // "CD": selection moves
bool fd_slct_map(fdb& fd, KeyArray kd, SegArray sd); // "MP": selection maps

// The IMAGE (228) and SORT (108) design files of an application: disk
// files of "0AD", one key of five segments each.
bool fd_image(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_sort(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_sort_keys(KeyArray kd, SegArray sd);

}  // namespace vorn
