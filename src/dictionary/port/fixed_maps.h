// The built-in translation maps of the dictionary's own record layouts: the
// STRUCT header, the FILE and ELEMENT design records, the header of an
// INITIAL piece and the STMT design record, whose fields no dictionary
// describes.
//
// A map is written as rows of {native length, letter, text length}; native
// offsets follow from adding up the native lengths and text positions from
// adding up the text lengths plus one. Letters: K keyword, T characters,
// U unsigned, S signed, L logic, D date (century to hundredths, the stamps'
// 8 bytes), R operand reference, P partial characters.
//
// The STMT map is a common part for bytes 0-87, then one operand map per
// statement code for the 64-byte operand area (bytes 88-151). The operand
// maps are derived from the statement editor's operand layouts, which live
// above this folder: whoever wires the engine installs them with
// set_operand_map_source. Without a source the whole operand area travels
// as characters, which still comes back byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/port/translation_map.h"

namespace vorn {

struct port_field_spec {
  uint16_t native_len;
  char letter;
  uint16_t text_len;
};

// The fixed maps (fill_src_tme_tbl's kinds).
enum class fixed_map : int { struct_header = 1, file = 2, element = 3, initial_header = 4, stmt = 5 };

// The complete map of a fixed layout; for stmt, the common part (bytes
// 0-87) with the text length of the longest statement. An unknown kind is
// an internal error and gives an empty map.
TranslationMap fill_src_tme_tbl(fixed_map kind);

// The map of the operand area of one statement code (codes without a
// layout: the whole area as characters), its text positions following the
// common part of the STMT map.
const TranslationMap& stmt_operand_map(uint16_t verb);

// Builds a map from rows, starting at a native offset and a text position.
TranslationMap map_from_rows(const std::vector<port_field_spec>& rows, uint16_t native_offset = 0,
                             uint16_t text_pos = 0);

// The operand layouts as rows, by statement code (0-92); they must cover
// the 64 bytes of the area. Returns the source it replaces.
using OperandMapSource = std::vector<port_field_spec> (*)(uint16_t verb);
OperandMapSource set_operand_map_source(OperandMapSource source);

constexpr uint16_t kStmtOperandOffset = 88;
constexpr uint16_t kStmtVerbOffset = 84;

}  // namespace vorn
