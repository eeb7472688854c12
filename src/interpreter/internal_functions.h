// Internal functions: routines of the engine that ILF code reaches by CALL
// with a name beginning with "," or ".".
//
// ii_init writes one 32-byte record per routine into the internal-function
// file (a memory work file of module "II", keyed by the name):
//
//   offset 0   22 bytes  routine name, blank-padded (the key)
//   offset 22   2 bytes  zero
//   offset 24  u32       the routine's number: its row in the table + 1
//   offset 28  u32       0
//
// The record names the routine by its row, not by its address: routines are
// installed into their rows by the subsystems that own them (an address
// would not fit the record's 4 bytes). A row without a routine is a routine
// not part of this build; a CALL of it fails cleanly.
//
// The arguments an internal function receives: compiled/call_args.h.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiled/call_args.h"
#include "core/process_blocks.h"
#include "core/record_layout.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr size_t kFunctionNameLength = 22;

inline constexpr FieldLayout kInternalFunctionFields[] = {
    {"name", 0, 22, FieldKind::text},
    {"zero", 22, 2, FieldKind::bytes},
    {"routine", 24, 4, FieldKind::uint_le},
    {"unused", 28, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kInternalFunctionRecord{"internal function", 32, kInternalFunctionFields};
static_assert(kInternalFunctionRecord.valid());

// The routine names, in the order the file is loaded: the internal
// functions, then the CALL function table ("get_addr", "atol").
std::span<const std::string_view> internal_function_names();

// Creates the internal-function file at the system level and writes its
// records; "Bad int function file create " when it cannot.
void ii_create_function_file();
arb* ii_function_file();

// Installs a routine into the row of its name; false for a name the table
// does not have.
bool ii_set_internal_function(std::string_view name, InternalFunction routine);
// The routine installed in the row of name; null for none or a name the
// table does not have (a test that installs a routine puts this one back).
InternalFunction ii_internal_function(std::string_view name);

// Looks the 22-character key up in the file. False with the file's status
// when there is no record; otherwise *routine is the installed routine or
// null for one not part of this build.
bool ii_find_internal_function(const char (&key)[kFunctionNameLength], InternalFunction* routine, uint32_t* status);

// The CALL function table's own routines.
uint32_t get_addr(pcb* process, std::span<const CallArg> args);
uint32_t call_atol(pcb* process, std::span<const CallArg> args);

}  // namespace vorn
