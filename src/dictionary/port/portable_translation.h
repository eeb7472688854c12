// MU_INIT and MU_XLATE: a data file written out as a PORT file
// (dictionary/port/port_file.h) and read back into a native file, on this
// machine or another. A design process calls MU_INIT once and MU_XLATE for
// each file; the outcome goes into the caller's two-level message log
// (dictionary/message_log.h).
//
// The request, 29 bytes:
//    0  26  the file's identification (bytes 0-25 of its description)
//   26   1  "1" import (PORT to native); anything else export
//   27   1  import mode: 0 stop at the first record that cannot be written,
//           1 replace existing records, 2 re-create the file first
//   28   1  "1": the stored structure travels (export); set from the PORT
//           header on import
#pragma once

#include <cstdint>
#include <span>

namespace vorn {

struct arb;
struct pcb;

constexpr size_t kPortRequestSize = 29;
constexpr size_t kRequestDirection = 26;
constexpr size_t kRequestMode = 27;
constexpr size_t kRequestStructure = 28;

// Prepares the translation's built-in maps. Returns 1.
uint32_t MU_INIT();

// Translates one file. 1 on success, and also when the data file cannot be
// opened or the PORT file to import does not exist (both logged, so that a
// design process goes on with its next file); 0 on any other failure.
uint32_t MU_XLATE(pcb* caller, std::span<uint8_t, kPortRequestSize> request, arb* msg1, arb* msg2);

}  // namespace vorn
