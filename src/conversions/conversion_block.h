// Conversion blocks: how one field turns between its stored form (bytes in a
// record or work area) and its displayed form (characters on the screen, in
// a report line, in a constant).
//
// A block is built in two steps. cv_bld_sitm gathers a source item (sitm)
// from a compiled data element and, optionally, the ITEM record that places
// the field on an image; cv_cmpl compiles the sitm into the block: rows and
// columns of the display, the type area (alpha mask and token data, compiled
// date masks, numeric kind and edit mask, logic characters). The caller then
// points the block at the stored value and at a display buffer and calls
// cv_to_ext (stored to displayed) or cv_to_int (displayed to stored); both
// dispatch on the data type.
//
// Data types: alpha 1 and 2; dates 3, 4, 6, 7, 9, 10 and 15; numbers 5
// (binary), 8 (packed) and 12 (packed with its scale); logic 11. Type 13 is
// alpha for the class test only and has no block.
//
// The block in use is the struct cnv below. A compiled process stores blocks
// as 200-byte records of its conversion sub-file; that image is written and
// read explicitly (cnv_store / cnv_load) at these offsets:
//
//   0 u32  value address (ref)      24 i32 rows                 168 u32 status
//   4 u32  second address (ref)     28 i32 columns              172 u8  token text flag
//   8 u32  null value (ref)         32 u16 display size         176 u32 row stride
//  12 u8   value indirect           36 ..167 type area          186 u8  blank allowed
//  13 u8   second indirect                                      187 u8  zero-blank of text numbers
//  15 u8   address mode                                         188 u32 change detection
//  16 u16  stored length
//  18 u8   data type
//  20 u32  display buffer (ref)
//
// The four address slots hold 32-bit references in the image, never
// addresses: whoever loads a block (the process loader) resolves them into
// pointers through its own tables. Bytes not named are zero.
//
// Type area of alpha fields (block offsets): 36 mask kind, 37 text flag, 38
// justification bits, 39 fill character, 40 edit mask (60), 101 always 1,
// 104 u32 token group handle, 108 token kind, 109 token application (3), 112
// domain name (22), 134 case byte, 135 token-as-text flag. Of logic fields:
// 36 the two control-block bytes before its yes/no characters, 38 yes, 39
// yes alternative, 40 no, 41 no alternative. Dates: date_conversion.h;
// numbers: numeric_area.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/conversion_area.h"
#include "conversions/date_conversion.h"
#include "conversions/numeric_area.h"
#include "core/record_layout.h"

namespace vorn {

// ---- statuses a block is left with (message numbers)
constexpr uint32_t kCnvStatusOk = kCnvOk;
constexpr uint32_t kCnvStatusBadNumMask = kStatusBadNumMask;  // invalid numeric edit mask
constexpr uint32_t kCnvStatusNoConversion = 102120;  // no block for the type, or a display too large
constexpr uint32_t kCnvStatusBadNumType = kStatusBadNumType;  // a numeric type with an unsupported length
constexpr uint32_t kCnvStatusNotText = 102230;       // a text routine on a field that is not alpha
constexpr uint32_t kCnvStatusNoAddress = kStatusNoValueAddress;  // no address of the stored value ("?" shown)
constexpr uint32_t kCnvStatusUnknownType = 200070;   // unknown type at conversion time

// Change detection (the caller sets kCnvChangeCheck before cv_to_ext).
constexpr uint32_t kCnvChangeCheck = 1;
constexpr uint32_t kCnvUnchanged = 2;
constexpr uint32_t kCnvChanged = 3;

// Rows or columns of a source item that were not given.
constexpr uint32_t kCnvNotGiven = 32767;
// No token domain.
constexpr uint8_t kCnvNoToken = 255;

constexpr int kCnvMaskLen = 60;
constexpr size_t kCnvImageSize = 200;

// Data-type classes of the conversion layer.
constexpr bool cnv_type_is_alpha(uint8_t type) { return type == 1 || type == 2 || type == 13; }
constexpr bool cnv_type_is_date(uint8_t type) {
  return type == 3 || type == 4 || type == 6 || type == 7 || type == 9 || type == 10 || type == 15;
}
constexpr bool cnv_type_is_number(uint8_t type) { return type == 5 || type == 8 || type == 12; }
constexpr uint8_t kCnvTypeLogic = 11;

// The source item: what cv_cmpl compiles. Memory only.
struct sitm {
  uint8_t data_type = 0;
  uint16_t stored_len = 0;
  uint8_t entry_screen = 0;           // the item belongs to an entry screen
  int32_t column = 0;                 // the item's column (from 1)
  char storage_mask[kCnvMaskLen] = {};  // the element's domain mask
  char display_mask[kCnvMaskLen] = {};  // chosen by cv_bld_sitm
  uint8_t fill = 0;
  uint8_t justification = 0;          // alpha: 1 left, 2 spread, 3 right, 4 centre; else 2 right-aligned
  uint8_t word_wrap = 0;
  uint8_t text_flag = 0;
  uint8_t case_byte = 0;
  uint32_t rows = 1;
  uint32_t columns = kCnvNotGiven;
  uint8_t token_kind = kCnvNoToken;
  uint16_t token_len = 0;             // length of the token texts
  char domain[22] = {};
  char token_appl[3] = {};
  uint8_t digits = 0;                 // integer digits of a number, highest element of a date
  uint8_t decimals = 0;               // decimals of a number, lowest element of a date
  uint8_t extra_positions = 0;        // integer positions the item adds to the mask
  uint8_t is_signed = 0;
  uint8_t mask_own = 0;               // the display mask is the element's (or item's) own
  uint8_t null_check = 0;             // the element has a null value
  uint8_t zero_blank = 0;
  uint8_t blank_allowed = 0;
  uint8_t token_as_text = 0;          // the field stores the token's text
  uint8_t num_mask_blank = 0;         // a number whose element has no mask of its own
};

// Type area of alpha fields.
struct cnv_alpha_area {
  uint8_t mask_kind;        // 0 uses the edit mask; other values justify even with a mask
  uint8_t text_flag;        // word-wrapped text: fill marks show as blanks
  uint8_t justification;    // bits below
  uint8_t fill;
  char mask[kCnvMaskLen];
  uint8_t byte_100;
  uint8_t always_one;
  uint32_t token_handle;    // 0 no token; 1 after cv_cmpl, then the group handle
  uint8_t token_kind;       // kCnvNoToken: none
  char token_appl[3];
  char domain[22];
  uint8_t case_byte;        // carried, not read by the conversions
  uint8_t token_as_text;
};
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, mask) == 40);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, token_handle) == 104);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, domain) == 112);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_alpha_area, token_as_text) == 135);

// Justification bits of an alpha area.
constexpr uint8_t kJustAsIs = 1;
constexpr uint8_t kJustLeft = 2;
constexpr uint8_t kJustRight = 4;
constexpr uint8_t kJustSpread = 8;
constexpr uint8_t kJustCentre = 16;
constexpr uint8_t kJustWordWrap = 128;

// Type area of logic fields.
struct cnv_logic_area {
  char language[2];  // the control block's two bytes before its yes/no characters
  char yes_no[4];    // yes, yes alternative, no, no alternative
};

// The references the stored image holds in place of the four addresses.
struct cnv_refs {
  uint32_t value = 0;
  uint32_t value_alt = 0;
  uint32_t null_value = 0;
  uint32_t display = 0;
};

// The conversion block in use. Only the type area of the block's data type
// is meaningful (and stored).
struct cnv {
  void* value = nullptr;          // address mode 0: the value, or a pointer to it (value_indirect)
  void* value_alt = nullptr;      // address mode 1: the value, or a pointer to it (alt_indirect)
  uint8_t* null_value = nullptr;  // the value that displays blank; also address mode 2
  uint8_t value_indirect = 0;
  uint8_t alt_indirect = 0;
  uint8_t address_mode = 0;       // kCnvAddress...
  uint16_t stored_len = 0;
  uint8_t data_type = 0;
  char* display = nullptr;
  int32_t rows = 0;
  int32_t columns = 0;
  uint16_t display_size = 0;      // rows x columns
  cnv_alpha_area alpha{};
  cnv_date_area date{};
  cnv_num_area num{};
  cnv_logic_area logic{};
  uint32_t status = 0;
  uint8_t token_text = 0;         // an alpha field shows its token's text (set by callers)
  uint32_t row_stride = 0;        // bytes from one display row to the next
  uint8_t blank_allowed = 0;
  uint8_t text_zero_blank = 0;    // zero-blank of a number stored as text (set by callers)
  uint32_t change = 0;            // change detection
  cnv_refs refs;                  // the stored image's references (cnv_load)
};

// The window an item is placed in: a pair of words, the second its width.
struct cnv_window {
  uint32_t first_word = 0;
  uint32_t width = 0;
};

// ---- the stored image
inline constexpr FieldLayout kCnvImageFields[] = {
    {"value_ref", 0, 4, FieldKind::uint_le},       {"value_alt_ref", 4, 4, FieldKind::uint_le},
    {"null_value_ref", 8, 4, FieldKind::uint_le},  {"value_indirect", 12, 1, FieldKind::uint_le},
    {"alt_indirect", 13, 1, FieldKind::uint_le},   {"address_mode", 15, 1, FieldKind::uint_le},
    {"stored_len", 16, 2, FieldKind::uint_le},     {"data_type", 18, 1, FieldKind::uint_le},
    {"display_ref", 20, 4, FieldKind::uint_le},    {"rows", 24, 4, FieldKind::int_le},
    {"columns", 28, 4, FieldKind::int_le},         {"display_size", 32, 2, FieldKind::uint_le},
    {"type_area", 36, 132, FieldKind::bytes},      {"status", 168, 4, FieldKind::uint_le},
    {"token_text", 172, 1, FieldKind::uint_le},    {"row_stride", 176, 4, FieldKind::uint_le},
    {"blank_allowed", 186, 1, FieldKind::uint_le}, {"text_zero_blank", 187, 1, FieldKind::uint_le},
    {"change", 188, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kCnvImage{"CNV", kCnvImageSize, kCnvImageFields};
static_assert(kCnvImage.valid());

inline constexpr FieldLayout kCnvAlphaAreaFields[] = {
    {"mask_kind", 36, 1, FieldKind::uint_le},     {"text_flag", 37, 1, FieldKind::uint_le},
    {"justification", 38, 1, FieldKind::uint_le}, {"fill", 39, 1, FieldKind::uint_le},
    {"mask", 40, 60, FieldKind::text},            {"byte_100", 100, 1, FieldKind::uint_le},
    {"always_one", 101, 1, FieldKind::uint_le},   {"token_handle", 104, 4, FieldKind::uint_le},
    {"token_kind", 108, 1, FieldKind::uint_le},   {"token_appl", 109, 3, FieldKind::text},
    {"domain", 112, 22, FieldKind::text},         {"case_byte", 134, 1, FieldKind::uint_le},
    {"token_as_text", 135, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kCnvAlphaArea{"CNV_ALPHA", kCnvImageSize, kCnvAlphaAreaFields};
static_assert(kCnvAlphaArea.valid());

inline constexpr FieldLayout kCnvLogicAreaFields[] = {
    {"language", 36, 2, FieldKind::text},
    {"yes_no", 38, 4, FieldKind::text},
};
inline constexpr RecordLayout kCnvLogicArea{"CNV_LOGIC", kCnvImageSize, kCnvLogicAreaFields};
static_assert(kCnvLogicArea.valid());

// Writes the block's 200-byte image: its references in the address slots
// and the type area of its data type.
void cnv_store(const cnv& block, uint8_t* image);
// Reads an image into a block: addresses null, the references in refs.
// An image is outside input (a compiled process is a file): one that no
// compile could have made, with a shape, a mask length, a date range, a
// numeric kind or a stored length that would make the converters read or
// write outside their buffers, is refused: false, the block empty with
// status 102120.
bool cnv_load(cnv& block, const uint8_t* image);

// ---- building a block

// Fills the source item from a compiled element (600 or at least 592
// bytes), the ITEM record (or null) and the application and version whose
// default date mask applies. True.
bool cv_bld_sitm(sitm& item, const uint8_t* delem, const uint8_t* item_record, const char* appl, const char* ver);

// Compiles the source item into the block. False with the status in the
// block: 102120 no block for the type, or rows x columns above 65535;
// 102150 a date mask that compiles to nothing; 102110, 102160 numbers, and
// 102160 a token number field whose stored length cannot hold it.
bool cv_cmpl(cnv& block, const sitm& item, const cnv_window* window);

// The largest display a block can describe: its size is a 16-bit word.
constexpr int64_t kCnvMaxDisplaySize = 65535;
// The most bytes a loaded block's display may span with its row stride.
constexpr int64_t kCnvMaxDisplayExtent = int64_t{1} << 24;
// Whether rows x columns is a display a block can describe.
constexpr bool cnv_shape_fits(int64_t rows, int64_t columns) {
  return rows >= 0 && columns >= 0 && rows <= kCnvMaxDisplaySize && columns <= kCnvMaxDisplaySize &&
         rows * columns <= kCnvMaxDisplaySize;
}
// Whether a field of the stored length can hold its token: a token number
// takes 1, 2 or 4 bytes (more are allowed and not used).
bool cnv_token_store_fits(bool token_number, uint16_t stored_len);

// A block for an element without item record or window, its token group
// loaded. False (an internal error is reported) when the block cannot be
// built; the block's status says why.
bool cv_get_cnv(cnv& block, const uint8_t* delem, const char* appl, const char* ver);

// The type set-ups as thin calls on a block.
bool set_cnv_num(cnv& block, const sitm& item);
bool cv_num_msk(cnv& block);
bool set_cnv_dat(cnv& block, const sitm& item);

// ---- converting

// Stored value to display. With change detection 1, leaves 2 when the
// display did not change and 3 when it did. Without an address the display
// is filled with "?": false, status 200030. A successful conversion leaves
// the status of cv_data_addr (200030): judge by the result.
bool cv_to_ext(cnv& block);
// cv_to_ext as every caller that shows or keeps the display takes it: a
// value too wide for its display (status 200050, the display filled with
// "?") is a completed conversion, true with that status left in the block.
// Every other failure stays false.
bool cv_to_ext_complete(cnv& block);
// Display to stored value. False with the status in the block.
bool cv_to_int(cnv& block);
// The address of the stored value by the address mode, or null. Sets the
// status to 200030.
uint8_t* cv_data_addr(cnv& block);

// Multi-row text fields (alpha types only; 102230 otherwise). Positions
// count from 1.
struct cnv_position {
  int32_t row = 1;
  int32_t column = 1;
};
// Ends a paragraph at the position: the fill character goes there, the
// field is stored, and the position moves to the next row.
bool cv_txt_put(cnv& block, cnv_position& position);
// Moves the text from the position on to the end of the field.
bool cv_txt_end(cnv& block, const cnv_position& position);
// Closes the gap of blanks after the position.
bool cv_txt_pull(cnv& block, const cnv_position& position);

// ---- the layer

// Start-up: the pool, the buffers, the token cache's work files, the
// numeric release switches, the alpha and logic converters.
void cv_init();

// Module buffers that grow to the largest size asked for (never shrink) and
// last for the run, whatever the pools go through; null when no memory is
// left.
char* cv_compare_buffer(uint32_t size);  // the display saved for change detection
char* cv_scratch_buffer(uint32_t size);  // universal values
// The text an alpha conversion gathers. Apart from the universal values: a
// constant converted through an alpha field without a pool lands in the
// scratch buffer while its text is gathered here.
char* cv_source_buffer(uint32_t size);
char* cv_work_buffer(uint32_t size);     // the alpha converter's work

// ---- the slots of the alpha and logic converters

// The alpha and logic converters (cv_init installs those of alpha_field.h;
// an empty slot fails the conversion with status 200070).
struct AlphaLogicConverters {
  bool (*alp_itoe)(cnv& block) = nullptr;
  bool (*alp_etoi)(cnv& block) = nullptr;
  bool (*cv_log_itoe)(cnv& block) = nullptr;
  bool (*cv_log_etoi)(cnv& block) = nullptr;
};
extern AlphaLogicConverters alpha_logic_converters;

// ---- seams filled by layers that do not exist yet

// The records whose locale area holds the default date masks: the APPL
// record of an application and version, and the SYSPARM record (null when
// there is none). The program installs the readers of session/system_params.h
// (src/engine_wiring.cpp); tests install their own. An empty slot means no
// record and no report.
struct DateMaskRecords {
  const uint8_t* (*pi_get_appl)(const char* appl, const char* ver) = nullptr;
  const uint8_t* (*pi_get_sysparm)() = nullptr;
};
extern DateMaskRecords date_mask_records;

}  // namespace vorn
