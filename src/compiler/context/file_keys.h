// The keys of a file as a compiled process describes them: key records and
// their segments, built from the file's key elements.
#pragma once

#include <cstdint>
#include <vector>

#include "core/file_description.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

struct FileKeys {
  std::vector<kdb> keys;      // segs pointers unset: the stored form refers by number
  std::vector<key_seg> segs;  // the segments of all keys in key order
};

// The keys of the FILE record `file` (kFile) from the application's
// ELEMENT file; false after an internal error of module "PC" (an element
// not found, a type that cannot be a key segment, a group without its
// through-element, or segment counts that differ from the file's).
bool build_file_keys(arb* elements, const uint8_t* file, FileKeys& out);

}  // namespace vorn
