// The processes a scan routine works with. The caller made the CALL; its
// parent is "SCAN", and the parent of "SCAN" is the target, the process
// whose current field is scanned (for the statement editor's scan, the
// process the editor passes as parent of "SCAN").
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

namespace vorn {

struct ScanTarget {
  ProcessControl* process = nullptr;  // null: the caller has no target
  const uint8_t* item = nullptr;      // the current compiled item (citm); null: none
};
ScanTarget scan_target_of(ProcessControl* caller);

// The process's current item, the one the cursor stood on at the last show
// (the frame's item number); null when there is none.
const uint8_t* scan_current_item(const ProcessControl& p);

// The Input processes of "0LA" a scan runs on the target's screen: "SCAN
// SELECT FILE", "SELECT ACCESS PATH", "SCAN KEY VALUE". Each runs as a
// SUBPROCESS with the first-frame flag "1", the target as parent, on the
// target's two surfaces (or on the statement editor's when editor_surfaces
// is set), through the runtime's process runner; the answer is the
// process's result (result::kStop when it did not start).
uint32_t scan_run_prompt(ProcessControl& target, std::string_view name, bool editor_surfaces = false);

}  // namespace vorn
