// The statement compiler's start-up and its internal function SC_STMT_LIST,
// which lists one event point's statements as 80-character text lines, the
// form the statement editor shows them in.
//
// Parameter record (the routine's first argument; the statement editor's
// parameter layout, kSeParm): application (3) at 0, version (2) at 3,
// process name (30) at 5, process type at 35, key byte 31 at 36, key bytes
// 32-35 at 40, key bytes 36 and 37 at 44 and 45, key bytes 40-43 at 48,
// event point at 52; the result byte at 55 becomes 1 when the list was
// made, 0 when the STMT file could not be opened.
#pragma once

#include <cstdint>
#include <span>

#include "core/process_blocks.h"
#include "compiled/call_args.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// Called once at start-up: the compiler's pool. The engine's wiring then
// installs SC_STMT_LIST in the interpreter's internal-function table.
void sc_init();

// The open file behind a CALL argument (of class 2, a file control area of
// the calling process); null when the argument is no file or the file is not
// open. The process runtime knows the files; the engine's wiring installs it.
// Empty: no file is found.
struct StatementListSeams {
  arb* (*output_file)(pcb* process, const CallArg& file) = nullptr;
};
extern StatementListSeams statement_list_seams;

// Writes the statements the parameter record names to output, one line a
// record (stamp lines passed by; token numbers of IF, AND, OR and SET shown
// as their texts); answers the result byte it stores.
uint8_t sc_stmt_list(uint8_t* parm, arb* output);

// The internal function: (parameter record, output file); the output file
// is found through statement_list_seams.
uint32_t SC_STMT_LIST(pcb* process, std::span<const CallArg> args);

}  // namespace vorn
