// SELECT KEY: the user chooses the access path (the key) the primary
// control file (PCF) is read by, among the paths the process offers.
//
// The compiled process names up to 17 paths by key number (the key's text,
// a blank one ends the list) with a selectable flag each. With fewer than
// two keys in the PCF nothing happens. A single selectable path becomes
// the key at once, without the service process. Otherwise the paths go
// into the ENTRY record's list (then "Query" when the request names a
// saved sort), "SELECT ACCESS PATH" runs, and the line its answer names
// becomes the key.
//
// What this runtime settles: the answer is a line of the list or nothing.
// An answer of 0, one past the paths, or the "Query" line leaves the key
// as it was (no key number belongs to "Query"). A new key restarts the
// current mode, which only a selected mode of delete, inquire or change
// has; under another mode the key is left and the internal error "shouldn't
// be here" reported.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/process/process_control.h"

namespace vorn {

// The selectable access paths of the running process: key numbers in the
// order of the list.
std::vector<uint8_t> selectable_paths(const ProcessControl& p);

// The service: true when the PCF's key changed (the caller restarts the
// mode).
bool fp_select_key(ProcessControl& p);

}  // namespace vorn
