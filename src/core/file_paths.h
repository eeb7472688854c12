// Paths of data files: where a file described by its identity lives under
// the data root, and the creation of the directories on the way to it.
//
// Layout under the data root ("/" between parts; K is the directory kind's
// name: Data, Struct, Em, Dbg, Portdata, Print, Sess, Newdata):
//   session file (kind 7)       <data root>/Sess/<name>
//   owner 0DN (restructure)     <data root>/K/<process id in hex><name>
//   owner 0SA                   <VORN_0SA_PATH or data root>/0SA/K/<name>
//   temporary file              <root>/<owner>/Tmpdata/<name, blanks as 0>.<instance %02X><process id %05X>
//   owner 0AD                   <root or EM= root>/<target version>/<target application>/K/<name>
//   owner 0LA                   <data root>/<version>/0LA/K/<name>
//   any other owner             <root>/<database>/<owner>/K/<name>
// The root is the data root unless the file's directory or settings record
// names another (absolute, without a NUL) one. Identity fields lose their
// blanks; a field holding "/", "\", NUL, or left as "." or "..", is refused,
// so that no identity can lead out of its place.
#pragma once

#include <cstdint>

#include "core/control_block.h"
#include "core/file_description.h"

namespace vorn {

// The identity fields of a file description that make its path.
struct FileIdentity {
  uint32_t instance = 0;  // non-zero for a temporary file
  char owner[3];          // owner application
  char version[2];
  char name[8];
  char database[3];
  char target_app[3];
  char target_ver[2];
  uint8_t dir_kind = 0;
};

// Full path of a file. dir_rec is the file's SYSDIR entry and settings_rec
// its SYSDFLT record, either may be null. The result lives in a static buffer
// until the next call; its length counts the terminating NUL. A refused
// identity or a relative override root gives length 0 and a null text.
txt_desc ss_fname(const FileIdentity& file, txt_desc data_root, const uint8_t* dir_rec,
                  const uint8_t* settings_rec);

// The identity fields of a file description.
FileIdentity file_identity(const fdb& fd);

// True when the data file ("<path>.dat") of a file is on disk.
bool ss_data_file_present(const FileIdentity& file, txt_desc data_root, const uint8_t* dir_rec,
                          const uint8_t* settings_rec);

// Removes every blank of a terminated text in place; returns the new length
// plus one.
int ss_squeeze(char* text);

// Creates the missing directories on the way to path (the last part, after
// the last "/", is not created). False when one cannot be created.
[[nodiscard]] bool ss_mkpath(const char* path);

}  // namespace vorn
