// The record calls as the code below the record operations reaches them:
// the memory-file save and load, and the front's reading and writing of its
// own system files.
//
// fm_init installs the record operations (files/front/record_operations.h)
// here. Without the front (memory files used on their own), each call goes
// straight to the current stream's driver slot.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"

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
