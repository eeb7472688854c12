// The byte-order fix-ups of the bootstrap import: a record of a raw data
// file was written by a big-endian machine, so its binary fields are turned
// round and its packed-decimal sign nibbles mapped to the ones in force,
// field by field after the file's field table; the operand references of a
// STMT record, which no field table describes, are turned by statement code.
//
// Each import fix has its inverse here too, for the bootstrap kit that
// vornseed writes: applied to a native record the inverse gives the raw
// record that the import turns back into exactly that native record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dictionary/summary_file.h"

namespace vorn {

// Converts the fields of a raw record in place: binary (type 5 of 2 or 4
// bytes) and binary dates (types 6 and 7 of 4 bytes, or of 8 bytes as two
// words) are reversed; packed fields (types 8, 9 and 10, and 12 on the byte
// before the last) get the negative sign nibble in force when theirs is D,
// else the positive one. An occurrence that does not lie wholly inside the
// record is left alone.
void bs_fix_rec(std::span<uint8_t> record, const std::vector<SummaryField>& fields);

// The operand references of a STMT record chosen by its statement code (the
// u16 at byte 84, already in machine order), each turned by bs_swap_ref.
void bs_fix_stmt(std::span<uint8_t> record);

// One 4-byte reference {u16, u16}: the bytes of the second half are
// swapped; when that half is then 0, the first half's are swapped too.
void bs_swap_ref(uint8_t* reference);

// ---- the kit's direction: native to raw

// The inverse of bs_fix_rec: binary fields reversed, packed sign nibbles
// written D when negative in the machine's signs, else C.
void raw_fix_rec(std::span<uint8_t> record, const std::vector<SummaryField>& fields);
// The inverse of bs_fix_stmt, on a native STMT record (run before
// raw_fix_rec, while the statement code is still in machine order).
void raw_fix_stmt(std::span<uint8_t> record);

// The record offsets of a statement code's operand references (none for a
// code that has none).
std::span<const uint16_t> stmt_reference_offsets(uint16_t statement_code);

constexpr size_t kStmtCodeOffset = 84;

}  // namespace vorn
