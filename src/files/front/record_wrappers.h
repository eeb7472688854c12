// The record-call wrappers every component uses, and the resolution of
// compiled references through the files of a compiled process.
//
// References are never overwritten: resolution answers a pointer that the
// caller keeps beside the stored reference (core/process_blocks.h).
#pragma once

#include <cstdint>

#include "core/process_blocks.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// fm_read / fm_rdnxt in locate mode (mode | 0x100): the record (the driver's
// own bytes) after a successful read, else null with the status in the arb.
uint8_t* fm_read_rec(arb* access, uint16_t mode);
uint8_t* fm_rdnxt_rec(arb* access, uint16_t mode);
// Sets the key number and the record buffer the key is taken from, and
// clears the partial-key end.
void fm_setkey(arb* access, uint8_t key_number, uint8_t* record);
// The record at a record address (fm_read_rec, mode 0).
uint8_t* fm_read_addr(arb* access, uint32_t record_address);

// A compiled data reference: from 65000 up the byte (reference - 65000) of
// the control block's fixed prefix, below a record of the compiled process's
// data file. Null (internal error) when the reference names nothing.
uint8_t* fm_resolve_addr(const EM* em, uint32_t reference);
// A code reference {record address, offset}: the byte at the offset in that
// record of the file of access. Null (internal error) when the record cannot
// be read or the offset lies outside it.
uint8_t* fm_resolve_ref(uint32_t reference, arb* access);

}  // namespace vorn
