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
// The 224-byte item image the window manager takes (row 4, column 8, the
// item's 200-byte conversion image at 12): its stored length (u16 at 28),
// display size (u16 at 44) and display columns (u32 at 40) become n, its
// column a and its value reference (u32 at 12) b.
constexpr size_t kItemImageSize = 224;
void mc_init_blk5(uint8_t* block, uint16_t n, uint32_t a, uint32_t b);
// A window rectangle (28 bytes): i32 origin row and column, i32 rows and
// columns, the current rows and columns (the same), a flag byte and three
// zero bytes.
constexpr size_t kRectSize = 28;
void mc_rect_init(uint8_t* region, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t flag);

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
