// System services the control block's start-up needs: service start-up, the
// clock, the installation (data root) and the terminal identifier.
#pragma once

#include <cstdint>

namespace vorn {

bool ss_init();
// Day number and time of day in hundredths of a second, local time.
void ss_now(uint32_t* day, uint32_t* hundredths);
// Sets ctl.data_path from VORNPATH, else the "data" directory beside the
// program whose path is given.
bool ss_install_info(const char* program_path);
// Fills ctl.term_id.
bool ss_term_id();
// The platform's standard text for an error number, or "No message string
// for #<n>" for a number the platform has no text for. The text lives until
// the next call.
const char* ss_strerror(int number);

}  // namespace vorn
