// Descriptions of the system's own files: the system administration files of
// "0SA", the design dictionary of "0AD", and the log, query and work files.
//
// A builder fills the caller's `fdb` with the file's identity, record length
// and keys, and the caller's `kdb` and key-segment arrays with the keys; the
// caller then opens or creates the file. The arrays must hold as many
// entries as the builder's kKeys/kSegs constants say; a builder given arrays
// that are too short reports an internal error, fills nothing and answers
// false.
//
// Every key and segment is ascending. Key lengths are left 0 for the file
// manager to fill in.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/file_description.h"

namespace vorn {

using KeyArray = std::span<kdb>;
using SegArray = std::span<key_seg>;

// Largest key and segment counts of any builder below: arrays of this size
// suit every builder.
constexpr size_t kMaxSysKeys = 5;
constexpr size_t kMaxSysSegs = 11;

// A description with room for the keys of any builder below.
struct SysFileDesc {
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
};

// ---- system files (owner "0SA", version "00") ----
bool fd_appl(fdb& fd, KeyArray kd, SegArray sd);
bool fd_database(fdb& fd, KeyArray kd, SegArray sd);
bool fd_dbxap(fdb& fd, KeyArray kd, SegArray sd);
bool fd_dfltmap(fdb& fd, KeyArray kd, SegArray sd);
bool fd_form(fdb& fd, KeyArray kd, SegArray sd);
bool fd_keymap(fdb& fd, KeyArray kd, SegArray sd);
bool fd_printer(fdb& fd, KeyArray kd, SegArray sd);
bool fd_profile(fdb& fd, KeyArray kd, SegArray sd);
bool fd_sysdflt(fdb& fd, KeyArray kd, SegArray sd);
bool fd_sysdir(fdb& fd, KeyArray kd, SegArray sd);
bool fd_sysparm(fdb& fd);
bool fd_user(fdb& fd, KeyArray kd, SegArray sd);
// The file manager's record-image cache (memory file).
bool fd_proto(fdb& fd, KeyArray kd, SegArray sd);

// ---- design files (owner "0AD", version "00", of a target application) ----
bool fd_bitmap(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_child(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_chr(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_domain(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_element(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_field(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_file(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_frame(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_initial(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_item(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_process(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
// PARAM: keyless, its one record (kParam).
bool fd_param(fdb& fd, std::string_view appl, std::string_view ver);
bool fd_record(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_row(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_select(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_stmt(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);
bool fd_token(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver);

// Key groups, usable without a description (work files that share a design
// file's keys). Each fills the whole key set named.
bool fd_child_keys(KeyArray kd, SegArray sd);    // the key of CHILD: 1 key, 8 segments
bool fd_select_keys(KeyArray kd, SegArray sd);   // the key of SELECT: 1 key, 9 segments
bool fd_stmt_keys(KeyArray kd, SegArray sd);     // the key of STMT: 1 key, 11 segments
bool fd_stmt_keys2(SegArray sd);                 // segments 6 to 11 of that key
bool fd_element_keys(KeyArray kd, SegArray sd);  // the 5 keys of ELEMENT, 8 segments
bool fd_element_keys2(KeyArray kd, SegArray sd); // key 4 of ELEMENT: 1 key, 2 segments
bool fd_field_keys(KeyArray kd, SegArray sd);    // the 5 keys of FIELD, 8 segments

// ---- log, query and work files ----
// The error display file of "0LA" (memory, one record).
bool fd_error(fdb& fd);
// Query files of "0LA", told apart by the caller's first word (memory).
bool fd_qparm(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word);
bool fd_qslct(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word);
bool fd_qsort(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word);
bool fd_qtag(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word);
// Private work files (memory).
bool fd_ifns(fdb& fd, KeyArray kd, SegArray sd);  // internal-function table
bool fd_work2024(fdb& fd);                        // instruction blocks
bool fd_work12(fdb& fd);                          // the dictionary's 12-byte work file
bool fm_def_lfn(fdb& fd, KeyArray kd, SegArray sd);    // logical-name registry
bool fm_def_pfb(fdb& fd, KeyArray kd, SegArray sd);    // physical-file registry
bool fm_def_cache(fdb& fd, KeyArray kd, SegArray sd);  // structure-date cache

}  // namespace vorn
