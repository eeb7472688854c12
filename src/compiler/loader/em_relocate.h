// Relocation of a compiled process: the native side tables its code and
// records are translated through (code blocks, constants, the data-area
// address table, each file's key array and record images, token groups),
// built once per loaded or compiled process before it is handed out.
//
// Stored records are never changed. Every reference they hold is checked
// on the way (reference numbers against the data list, constant numbers
// against the constants, file numbers, key and segment arrays, the code
// through its decoder with every instruction's references, and every code
// position the code or the control block's event points name at an
// instruction's start), so a damaged EM file is refused here instead of
// being followed at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"

namespace vorn {

// pl_rloc: builds the side tables of the compiled process the pcb points
// to and points the EM's tables at them. False, with a system-error line,
// when the process is damaged; the caller discards it (and removes its EM
// file when it was loaded from one).
bool pl_rloc(pcb& p);
bool relocate(CompiledProcess& em, std::string_view version, std::string& fault);

// pl_resolve_cfi: the address of offset in the initial record image (mode
// 1) or null image (any other mode) of the process's file file_no; the
// image is fetched from the file manager's cache on first use. Null when
// the file or the offset is not there (reported).
uint8_t* pl_resolve_cfi(CompiledProcess& em, uint16_t file_no, uint16_t offset, int mode);

// The null value a compiled reference of kind 1 names in the process a
// loaded compiled process runs in: {u16 file number, u16 offset} (the file
// number in the low half) resolved in that file's null record image (the
// interpreter's seam for the null shortcut). Null when it names nothing.
const uint8_t* pl_null_value(pcb* process, uint32_t reference);

// The native key array of file file_no of the process a loaded compiled
// process runs in (the interpreter's seam for the file statements); null
// when the file has no keys.
kdb* pl_file_keys(pcb* process, uint16_t file_no);

// The code in blocks 1 to n (each 2024 bytes) decoded: the last block's
// code ends where only zero bytes follow it.
struct DecodedInstruction;
bool decode_blocks(const std::vector<uint8_t*>& blocks, std::vector<DecodedInstruction>& code, std::string& fault);

// The code of a compiled process decoded and each instruction's references
// checked against its tables: false with the fault's text.
bool check_code(const CompiledProcess& em, std::string& fault);

}  // namespace vorn
