// The alpha and logic type areas of a conversion block, their set-up from a
// field's description, the views of a block the alpha and logic converters
// take, and the seam through which they look tokens up.
//
// A conversion block keeps a 132-byte type area at offset 36. For alpha
// fields (data types 1 and 2) it holds `cnv_alpha_area`, for logic fields
// (type 11) `cnv_logic_area`; both structs have the block's offsets exactly
// (offset in the block = 36 + offset in the struct):
//
//   alpha   36 mask_kind     40 mask[60]      104 token_handle (u32)   112 token_domain[22]
//           37 text_flag    100 byte_100      108 token_kind           134 case_byte
//           38 justification 101 always_one   109 token_appl[3]        135 token_as_text
//           39 fill         102 byte_102[2]
//
//   logic   36 language[2]  38 yes  39 yes_display  40 no  41 no_display
//
// The layout tables below give the same offsets for the image of a block
// stored in a compiled process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/numeric_area.h"
#include "core/record_layout.h"

namespace vorn {

// Justification bits of an alpha field.
enum AlphaJustify : uint8_t {
  kJustAsIs = 1,
  kJustLeft = 2,
  kJustRight = 4,
  kJustSpread = 8,
  kJustCentre = 16,
  kJustWrapped = 128,  // multi-row word-wrapped text
};

// Statuses the alpha and logic conversions leave (message numbers).
constexpr uint32_t kCnvStatusTokenMissing = 300100;  // the text is not a token of the field's domain
constexpr uint32_t kCnvStatusBadLogic = 200080;      // not a yes or no character (nor an allowed blank)

// Address mode of a block whose value is unknown (display "?").
constexpr uint8_t kAddressUnknown = 3;

constexpr int kAlphaMaskLen = 60;
constexpr int kTokenTextLen = 30;
constexpr int kTokenDomainLen = 22;

struct cnv_alpha_area {
  uint8_t mask_kind;       // 0: the edit mask is used; another value: justification even with a mask
  uint8_t text_flag;       // word-wrapped text field: paragraph and second marks show as blanks
  uint8_t justification;   // AlphaJustify bits
  char fill;               // fill character
  char mask[kAlphaMaskLen];  // alpha edit mask; all blanks or all zero bytes: none
  uint8_t byte_100;
  uint8_t always_one;
  uint8_t byte_102[2];
  uint32_t token_handle;   // 0 no token; 1 after set-up, then the token cache's group handle
  uint8_t token_kind;      // 255 none
  char token_appl[3];
  char token_domain[kTokenDomainLen];
  uint8_t case_byte;       // the element's case byte, carried for other readers
  uint8_t token_as_text;   // the field stores the token's text rather than its number
};
static_assert(sizeof(cnv_alpha_area) <= kCnvTypeAreaSize);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, mask) == 40);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, always_one) == 101);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, token_handle) == 104);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, token_kind) == 108);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, token_domain) == 112);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, token_as_text) == 135);

struct cnv_logic_area {
  char language[2];  // the two bytes of the control block ahead of its yes/no characters
  char yes;          // the language's yes character
  char yes_display;  // its alternative, the form the display shows
  char no;
  char no_display;
};
static_assert(sizeof(cnv_logic_area) == 6);

// The two areas as they lie in a stored conversion block (offsets in the
// 200-byte block).
inline constexpr FieldLayout kCnvAlphaAreaFields[] = {
    {"mask_kind", 36, 1, FieldKind::uint_le},     {"text_flag", 37, 1, FieldKind::uint_le},
    {"justification", 38, 1, FieldKind::uint_le}, {"fill", 39, 1, FieldKind::text},
    {"mask", 40, 60, FieldKind::text},            {"byte_100", 100, 1, FieldKind::uint_le},
    {"always_one", 101, 1, FieldKind::uint_le},   {"byte_102", 102, 1, FieldKind::uint_le, 2},
    {"token_handle", 104, 4, FieldKind::uint_le}, {"token_kind", 108, 1, FieldKind::uint_le},
    {"token_appl", 109, 3, FieldKind::text},      {"token_domain", 112, 22, FieldKind::text},
    {"case_byte", 134, 1, FieldKind::uint_le},    {"token_as_text", 135, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kCnvAlphaArea{"CNV_ALPHA", 200, kCnvAlphaAreaFields};
static_assert(kCnvAlphaArea.valid());

inline constexpr FieldLayout kCnvLogicAreaFields[] = {
    {"language", 36, 2, FieldKind::text}, {"yes", 38, 1, FieldKind::text},
    {"yes_display", 39, 1, FieldKind::text}, {"no", 40, 1, FieldKind::text},
    {"no_display", 41, 1, FieldKind::text},
};
inline constexpr RecordLayout kCnvLogicArea{"CNV_LOGIC", 200, kCnvLogicAreaFields};
static_assert(kCnvLogicArea.valid());

// Writes an area into / reads it from the image of a stored 200-byte block.
void cnv_alpha_area_store(const cnv_alpha_area& area, uint8_t* cnv_image);
void cnv_alpha_area_load(cnv_alpha_area& area, const uint8_t* cnv_image);
void cnv_logic_area_store(const cnv_logic_area& area, uint8_t* cnv_image);
void cnv_logic_area_load(cnv_logic_area& area, const uint8_t* cnv_image);

// What the alpha set-up needs of a field's source item.
struct alpha_field_source {
  uint16_t stored_len = 0;
  uint16_t token_text_len = 0;          // 0: no token domain
  const char* storage_mask = nullptr;   // 60 characters: the element's alpha edit mask
  char fill = ' ';
  uint8_t justification_code = 0;       // 1 left, 2 spread, 3 right, 4 centre, else as is
  uint8_t word_wrap = 0;
  uint8_t text_flag = 0;
  uint8_t case_byte = 0;
  uint8_t token_kind = 255;             // 255: no token domain
  uint8_t token_as_text = 0;
  const char* token_appl = nullptr;     // 3 characters
  const char* token_domain = nullptr;   // 22 characters
  uint32_t rows = 1;                    // 0 or 32767: not given
  uint32_t columns = 32767;             // 0 or 32767: not given
  int32_t item_column = 0;              // where the item starts in its window
};

// Fills the alpha area from the source item and gives the display's rows
// and columns; window_width is the width of the window the item is placed
// in, 0 when there is none.
void set_cnv_alpha(cnv_alpha_area* area, const alpha_field_source& source, uint32_t window_width, int32_t* rows,
                   int32_t* columns);

// Copies the language's yes and no characters (and the two bytes ahead of
// them) from the control block into the area. The display is one row of one
// column.
void set_cnv_log(cnv_logic_area* area);

// The justification bits of an element's justification code.
uint8_t alpha_justification_bits(uint8_t code, bool word_wrap);

// What an alpha conversion reads and writes of a conversion block.
struct alpha_field {
  cnv_alpha_area* area = nullptr;
  uint8_t* data = nullptr;       // the stored value; null: no address
  uint16_t stored_len = 0;
  uint8_t address_mode = 0;      // 2: no value (blank), 3: unknown ("?")
  char* display = nullptr;
  int32_t rows = 1;
  int32_t columns = 0;
  uint32_t stride = 0;           // bytes from one display row to the next
  uint8_t token_text_flag = 0;   // the display shows, and the stored value holds, the token's text
  uint32_t status = kCnvOk;

  int display_size() const { return rows * columns; }
  char* row(int r) const { return display + static_cast<size_t>(r) * stride; }
};

// What a logic conversion reads and writes of a conversion block.
struct logic_field {
  const cnv_logic_area* area = nullptr;
  uint8_t* data = nullptr;              // the stored value; null: no address
  uint16_t stored_len = 1;
  const uint8_t* null_value = nullptr;  // a stored value equal to it displays blank; null: none
  uint8_t address_mode = 0;             // 2: no value (blank)
  char* display = nullptr;
  uint16_t display_size = 1;
  uint8_t blank_allowed = 1;
  uint32_t status = kCnvOk;
};

// ---- tokens ----

// One pair of a token domain as the token cache answers a look-up.
struct token_entry {
  uint16_t handle;
  int32_t number;             // -1: no token (a blank text)
  char text[kTokenTextLen];   // blank-padded
};

// A look-up in the token cache: by text (text not null, length or number the
// text's length) or by number (text null). Exact: a text that is no token of
// the group answers null; otherwise such a text answers number -1. The
// answer stays valid until the next look-up.
using TokenLookup = const token_entry* (*)(uint16_t handle, const char* text, int32_t length_or_number,
                                           bool exact);

// The token cache installs its look-up here; until then every look-up
// answers null (no token found). Returns the previous one; null restores
// the default.
TokenLookup set_token_lookup(TokenLookup lookup);
const token_entry* alpha_token_lookup(uint16_t handle, const char* text, int32_t length_or_number, bool exact);

}  // namespace vorn
