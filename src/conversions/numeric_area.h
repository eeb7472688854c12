// The numeric type area of a conversion block, the statuses of the numeric
// conversions, the two release switches, and the view of a conversion block
// that the numeric converters work on.
//
// A conversion block keeps a 132-byte type area at offset 36; for numbers
// (data types 5, 8 and 12) it holds `cnv_num_area`. Every field is one byte
// (the mask 60), so the struct has the block's offsets exactly; the layout
// table below gives them as offsets in the block, for the image of a block
// stored in a compiled process:
//
//   36 kind            42 mask[60]        106 right_aligned     111 part_counts[4]
//   37 total_digits   102 mask_len        107 sign_form         115 stored_as_text
//   38 int_digits     103 positions       108 currency_form     116 zero_blank
//   39 decimals       104 int_positions   109 has_point         117 trailing_sign
//   40 null_check     105 dec_positions   110 has_separators    118 blank_mask
//   41 is_signed
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/conversion_area.h"
#include "core/record_layout.h"

namespace vorn {

// Numeric kinds: how the stored value is held.
enum NumKind : uint8_t {
  kNumSigned8 = 1,
  kNumUnsigned8 = 2,
  kNumSigned16 = 3,
  kNumUnsigned16 = 4,
  kNumSigned32 = 5,
  kNumUnsigned32 = 6,
  kNumPacked = 7,        // packed decimal of the stored length (at most 16 bytes used)
  kNumPackedScaled = 8,  // 8 packed bytes, then one byte with the number of decimals
};

// Bytes of the stored form of kind 8.
constexpr int kNumScaledLen = 9;

// Sign forms of a mask.
enum NumSignForm : uint8_t { kSignNone = 0, kSignPosition = 1, kSignBrackets = 2 };

// Statuses the numeric set-up and conversions leave (message numbers).
constexpr uint32_t kCnvOk = 1;
constexpr uint32_t kStatusBadNumMask = 102110;     // the edit mask breaks a rule of the language
constexpr uint32_t kStatusBadNumType = 102160;     // unsupported type or stored length
constexpr uint32_t kStatusNoValueAddress = 200030; // no stored value to display
constexpr uint32_t kStatusNumOverflow = 200050;    // the value does not fit the display ("?" fill)
constexpr uint32_t kStatusTooBig = 200120;         // too many digits, or above the kind's range
constexpr uint32_t kStatusNotNumber = 200840;      // the display is not a number
constexpr uint32_t kStatusTooSmall = 300110;       // below the kind's range

constexpr int kNumMaskLen = 60;

struct cnv_num_area {
  uint8_t kind;            // NumKind
  uint8_t total_digits;    // integer digits + decimals of the element
  uint8_t int_digits;      // integer digits of the element
  uint8_t decimals;        // decimals of the element (binary values hold number x 10^decimals)
  uint8_t null_check;      // a stored value equal to the null value displays blank
  uint8_t is_signed;
  char mask[kNumMaskLen];  // the (fitted) edit mask, blank-padded
  uint8_t mask_len;        // without trailing blanks
  uint8_t positions;       // digit positions in all
  uint8_t int_positions;   // before the point
  uint8_t dec_positions;   // after the point
  uint8_t right_aligned;
  uint8_t sign_form;       // NumSignForm
  uint8_t currency_form;   // 0 none, 1 one "$", 2 a "$" on each side
  uint8_t has_point;
  uint8_t has_separators;
  uint8_t part_counts[4];  // mask characters in parts 1 to 4 ("cr"/"dr" count 2)
  uint8_t stored_as_text;  // the stored field holds the number as plain text (set by callers)
  uint8_t zero_blank;      // a zero value displays blank
  uint8_t trailing_sign;   // right-aligned mask with a sign after the digits (for callers)
  uint8_t blank_mask;      // the element had no mask of its own (for callers)
};

static_assert(sizeof(cnv_num_area) <= kCnvTypeAreaSize);
static_assert(offsetof(cnv_num_area, mask) + kCnvTypeAreaOffset == 42);
static_assert(offsetof(cnv_num_area, mask_len) + kCnvTypeAreaOffset == 102);
static_assert(offsetof(cnv_num_area, right_aligned) + kCnvTypeAreaOffset == 106);
static_assert(offsetof(cnv_num_area, part_counts) + kCnvTypeAreaOffset == 111);
static_assert(offsetof(cnv_num_area, stored_as_text) + kCnvTypeAreaOffset == 115);
static_assert(offsetof(cnv_num_area, blank_mask) + kCnvTypeAreaOffset == 118);

// The numeric area as it lies in a stored conversion block (offsets in the
// 200-byte block).
inline constexpr FieldLayout kCnvNumAreaFields[] = {
    {"kind", 36, 1, FieldKind::uint_le},          {"total_digits", 37, 1, FieldKind::uint_le},
    {"int_digits", 38, 1, FieldKind::uint_le},    {"decimals", 39, 1, FieldKind::uint_le},
    {"null_check", 40, 1, FieldKind::uint_le},    {"is_signed", 41, 1, FieldKind::uint_le},
    {"mask", 42, 60, FieldKind::text},            {"mask_len", 102, 1, FieldKind::uint_le},
    {"positions", 103, 1, FieldKind::uint_le},    {"int_positions", 104, 1, FieldKind::uint_le},
    {"dec_positions", 105, 1, FieldKind::uint_le}, {"right_aligned", 106, 1, FieldKind::uint_le},
    {"sign_form", 107, 1, FieldKind::uint_le},    {"currency_form", 108, 1, FieldKind::uint_le},
    {"has_point", 109, 1, FieldKind::uint_le},    {"has_separators", 110, 1, FieldKind::uint_le},
    {"part_counts", 111, 1, FieldKind::uint_le, 4}, {"stored_as_text", 115, 1, FieldKind::uint_le},
    {"zero_blank", 116, 1, FieldKind::uint_le},   {"trailing_sign", 117, 1, FieldKind::uint_le},
    {"blank_mask", 118, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kCnvNumArea{"CNV_NUM", 200, kCnvNumAreaFields};
static_assert(kCnvNumArea.valid());

// Writes the area into / reads it from the image of a stored 200-byte block.
void cnv_num_area_store(const cnv_num_area& area, uint8_t* cnv_image);
void cnv_num_area_load(cnv_num_area& area, const uint8_t* cnv_image);

// Release switches of the display alignment, read once at start-up.
struct NumReleaseFlags {
  uint8_t new_masks = 1;          // 0 when VORN_184_MASKS is set
  uint8_t current_alignment = 1;  // 0 when VORN_200_ALIGNMENT is set
};
extern NumReleaseFlags num_release_flags;

// Reads VORN_184_MASKS and VORN_200_ALIGNMENT (each flag is 1 unless its
// variable is set). The conversion layer's initialiser calls this.
void num_read_release_flags();

// What a numeric conversion reads and writes of a conversion block: its
// numeric area, how to reach the stored value, the display and the status.
// The conversion block fills one of these for each conversion.
struct num_field {
  cnv_num_area* area = nullptr;
  uint8_t* data = nullptr;               // the stored value; null: no address
  uint16_t stored_len = 0;               // bytes of the stored value (the text width when stored as text)
  const uint8_t* null_value = nullptr;   // the value that displays blank; null: none
  uint8_t address_mode = 0;              // 2: no value, the display is blank
  uint8_t text_zero_blank = 0;           // zero-blank setting for numbers stored as text
  char* display = nullptr;
  uint16_t display_size = 0;             // one row: rows x columns
  uint32_t status = kCnvOk;
};

// Address mode of a conversion block that the converters look at.
constexpr uint8_t kAddressNoValue = kCnvAddressNoValue;

}  // namespace vorn
