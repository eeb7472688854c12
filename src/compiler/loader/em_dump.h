// Text dumps of a compiled process's sub-files and code, for the emdump
// tool and for tests: every record of a sub-file, field by field where its
// layout table is known (else as hex), and the code blocks disassembled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiled/em_files.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// One record: "name=value" for each field of the layout (text trimmed of
// its blanks, integers in decimal, arrays as lists, opaque bytes as hex),
// or the record as hex when the layout is empty.
std::string dump_record(const uint8_t* record, uint16_t length, const RecordLayout& layout);

// Every record of an open sub-file in file order (first key's order when
// keyed), each on a line of its own after a heading with the file's name.
std::string dump_sub_file(arb* access, const WorkFileSpec& spec);

// The code file's blocks 1 to blocks disassembled, the last up to end; a
// fault in the code ends the dump with its text.
std::string dump_code(arb* code_file, uint16_t blocks, uint16_t end);

struct CompiledProcess;

// What emdump prints of a compiled process read from its EM file (read
// false: the reader stopped with status), whatever the reader left in it.
std::string dump_compiled_process(const CompiledProcess& em, bool read, uint32_t status);

// A whole EM file, read without verification: the control block, each
// sub-file the process has, the data-list table, the image line counts and
// the code disassembled. False, with the fault in out, when the file cannot
// be opened or is damaged (what was read before the fault is in out too).
bool dump_em_file(std::string_view appl, std::string_view ver, std::string_view file_name, std::string& out);

}  // namespace vorn
