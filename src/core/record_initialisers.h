// Initialisers of the core's blocks and records: the 36-byte characteristic
// blocks, blank fills, and the defaults of compiled and dictionary records.
//
// Blocks are filled at the byte offsets their owners store them with; the
// 36-byte characteristic blocks and element records are byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// ---- block initialisers
constexpr size_t kBlock36Size = 36;
// Zeroes a 36-byte block and sets its fourth u32 (the count) to 1.
void mc_zero_blk36(uint8_t* block);
void mc_fill_blanks(void* area, size_t n);
// Sets the third and ninth u32 of a 36-byte block to a and the fifth to b.
void mc_init_blk3(uint8_t* block, uint32_t a, uint32_t b);

// ---- compiled and dictionary records
// For a record with an old name (application 3 at 8, name 30 at 14) and a new
// one (3 at 936, 30 at 939): false when the new name starts with a blank,
// else whether either part differs.
bool mc_name_changed(const uint8_t* record);
// An ELEMENT record image of class class_word with the defaults of an
// alphanumeric element, or of a numeric element of length digits.
void mc_init_delem(uint8_t* element, uint16_t class_word);
void mc_init_delem_num(uint8_t* element, uint16_t class_word, uint8_t length);

}  // namespace vorn
