// The data of a process, as the phases reach it: the sharing table at
// start-up, the data set-up and its release (data_areas.h) and the opening
// of its files (file_opening.h). Its suspension into a session of its own
// is an engine service (runtime_environment.h).
#pragma once

#include <cstdint>

#include "runtime/process/data_areas.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/process_control.h"
#include "runtime/process/shared_areas.h"
#include "runtime/process/system_areas.h"

namespace vorn {

// The address of a field of one of the process's data areas: the first
// entry of the data list with that application, class (number / 1000000),
// area number (number % 1000000) and kind that is an area of its own (no
// offset) gives its area plus offset; null when none does or it has no
// area yet. index, when given, receives the entry's data-areas index.
uint8_t* pi_find_pass(const ProcessControl& p, const char* application, uint32_t number, uint8_t kind,
                      uint32_t offset, uint32_t* index);

}  // namespace vorn
