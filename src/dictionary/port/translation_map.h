// The translation map of the portable (PORT) form of a record: one entry
// per field occurrence, saying where the field lies in the native record,
// where its text lies in the portable record and how it is converted.
//
// An entry is 12 bytes when it is kept as a record (the TME work file's
// records and the rows of the fixed maps):
//
//    0  u16  native offset of the field in the record
//    2  u16  text position of the field in the portable record
//    4  u16  native length
//    6  u16  text length (0 in a fixed map until it is computed)
//    8  u8   kind (tme_kind)
//    9  u8   digits (numbers) or highest date element (dates)
//   10  u8   decimals (numbers) or lowest date element (dates)
//   11  u8   0
//
// Texts follow one another with one blank between two fields, so a field's
// text position is the previous one's position plus its text length plus 1.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "conversions/date_internal.h"

namespace vorn {

enum class tme_kind : uint8_t {
  keyword = 1,        // statement code (u16) as its 8-character keyword
  chars = 2,          // characters, copied
  signed_bin = 3,     // signed binary number
  unsigned_bin = 4,   // unsigned binary number
  logic = 5,          // "1"/"0" as "Y"/"N"
  packed = 6,         // packed decimal
  reference = 7,      // operand reference of a statement (4 bytes)
  packed_scale = 8,   // packed decimal followed by a scale byte
  date_char_julian = 9,
  date_char = 10,
  date_bin_julian = 11,
  date_bin = 12,
  date_packed_julian = 13,
  date_packed = 14,
  partial = 15,       // characters, only the text length copied
};

constexpr size_t kTmeSize = 12;

struct tme {
  uint16_t native_offset = 0;
  uint16_t text_pos = 0;
  uint16_t native_len = 0;
  uint16_t text_len = 0;
  tme_kind kind = tme_kind::chars;
  uint8_t digits = 0;    // or the highest date element
  uint8_t decimals = 0;  // or the lowest date element
};

std::array<uint8_t, kTmeSize> encode_tme(const tme& e);
tme decode_tme(const uint8_t* bytes);

bool is_date_kind(tme_kind kind);

// The data type of a compiled element (ELEMENT byte 302) as a kind; the
// signed flag (byte 586 "1") makes a binary number signed. Nothing for a
// data type the portable form does not carry.
std::optional<tme_kind> tme_kind_of_type(uint8_t data_type, bool is_signed);

// Fills in a computed text length and the text position of an entry whose
// kind is known, from the running text position; answers the position of
// the next field's text. An entry of an unknown kind is an internal error
// and gets length 0.
uint16_t update_tme_blk(tme& e, uint16_t text_pos);

// The compiled storage mask of a date field (the MSK work file's record of
// the field): what a date conversion needs besides the field's bytes.
struct port_date_mask {
  char mask[kDateMaskMax] = {};
  uint16_t mask_len = 0;
  uint8_t type = 0;
  uint8_t hi = 0, lo = 0;
  uint8_t julian = 0, h24 = 1;
};

// Compiles a date field's 60-character storage mask for its data type and
// element range. False when the mask compiles to another stored length
// than the field's (or to nothing).
bool compile_port_date(uint8_t data_type, uint8_t hi, uint8_t lo, const char* mask60, uint16_t length,
                       port_date_mask* out);

// The mask of the stamp-like dates of the fixed maps: two digits per
// element from century to hundredths, 8 bytes binary.
constexpr const char* kFixedDateMask = "0807060504030201";

// A complete map: its entries in text order, the length of the text of one
// record (the last entry's position plus its length), and the compiled
// masks of its date fields by native offset.
struct TranslationMap {
  std::vector<tme> entries;
  uint32_t text_len = 0;
  std::map<uint16_t, port_date_mask> dates;
};

// The text length a map's entries reach.
uint32_t map_text_length(const std::vector<tme>& entries);

}  // namespace vorn
