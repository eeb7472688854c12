// The record calls a driver makes on other files (the memory-file save and
// load write and read whole files through them).
//
// They belong to the file manager's front layer, which adds record scopes,
// deferred opens and the trimming and padding of variable-length records. The
// front installs its own calls here; until it does, each call goes straight
// to the current stream's driver slot.
#pragma once

#include <cstdint>

#include "files/access_block.h"

namespace vorn {

struct RecordCalls {
  bool (*write)(arb* access);                       // fm_write
  bool (*start)(arb* access);                       // fm_start
  uint8_t* (*read_next_rec)(arb* access, uint16_t mode);  // fm_rdnxt_rec: the record read (locate mode), or null
  bool (*close)(arb* access, uint16_t mode);        // fm_close
};

extern RecordCalls record_calls;

// The calls straight to the current stream's driver.
RecordCalls direct_record_calls();

}  // namespace vorn
