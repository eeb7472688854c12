// The record calls of the file manager as the code below the record
// operations reaches them: the memory-file save and load, and the front's
// reading and writing of its own system files.
//
// They belong to the record operations, which add record scopes, the search
// by position and the trimming and padding of variable-length records. Until
// those exist the front installs plain calls: find the current stream, open
// it when its open was deferred, call the driver's slot. Without the front,
// each call goes straight to the current stream's driver slot.
#pragma once

#include <cstdint>

#include "files/access_block.h"

namespace vorn {

struct RecordCalls {
  bool (*write)(arb* access);                             // fm_write
  bool (*start)(arb* access);                             // fm_start
  uint8_t* (*read_next_rec)(arb* access, uint16_t mode);  // fm_rdnxt_rec: the record read (locate mode), or null
  bool (*close)(arb* access, uint16_t mode);              // fm_close
  bool (*read)(arb* access);                              // fm_read
  bool (*read_next)(arb* access);                         // fm_rdnxt
  bool (*rewrite)(arb* access);                           // fm_rewrite
  bool (*del)(arb* access);                               // fm_del
  bool (*release)(arb* access);                           // fm_release
};

extern RecordCalls record_calls;

// The calls straight to the current stream's driver.
RecordCalls direct_record_calls();

}  // namespace vorn
