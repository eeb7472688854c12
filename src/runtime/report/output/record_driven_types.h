// The rows of the record-driven process types (Action, Update, Job and
// Status) in the process-type table. They are filled here, above the types,
// because a record-driven run keeps its totals in the same summary chain as
// an Output run: built as the run starts, rolled outward at each level's end.
#pragma once

namespace vorn {

void install_record_driven_types();

}  // namespace vorn
