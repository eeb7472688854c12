// Verification of a compiled process against the design it was built from
// and the engine that reads it: format version, the process's modification
// stamp, and for each application the process uses its dictionary stamp
// and, when that changed, the stamps of the files, work fields and
// subroutines the process took from it.
//
// Findings go to the verification log when one is open (VORN_DBG_VFY); the
// decision is the same without it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/loader/compiled_process.h"

namespace vorn {

// verify_em: true when the compiled process may be used as it is. False
// when it is out of date (the caller discards it, never while it is in
// use), or, with status kEmStatusResave, when it is valid but its
// applications' stamps were brought up to date in memory and it should be
// saved again. The status is reset first, so a cached process never keeps
// an old verdict. invoc_type is the request's (0 SUBPROCESS).
bool verify_em(CompiledProcess& em, uint8_t invoc_type, const uint8_t* dproc);

// The verification log: opened for writing at path (none when empty),
// closed by close_verify_log.
bool open_verify_log(const std::string& path);
void close_verify_log();

// The APPL record of an application and version (324 bytes into out);
// false when there is none or the APPL file cannot be opened. The file is
// opened on first need at the system level and kept.
bool pl_read_appl(std::string_view appl, std::string_view ver, uint8_t* out);
void pl_close_appl();

}  // namespace vorn
