// The index definitions of the system files whose descriptions the engine
// holds itself, for the repair ("-vr=") of an index file that lost its own.
#pragma once

#include <string>
#include <vector>

#include "files/btree/btree.h"

namespace vorn {

// True, with *defs the file's index definitions in key order, when base
// (a path without ".dat") names the USER file of the data root.
bool system_file_indexes(const std::string& base, std::vector<bt_keydef>* defs);

}  // namespace vorn
