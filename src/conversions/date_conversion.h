// Date fields of a conversion block: the date type area, its set-up from a
// field's description (set_cnv_dat) and the two converters behind the
// block's stored-to-display and display-to-stored conversions.
//
// The type area is laid out exactly as bytes 36-164 of the 200-byte
// conversion block, which compiled processes store; the block embeds it at
// kCnvTypeAreaOffset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/conversion_area.h"
#include "conversions/date_internal.h"

namespace vorn {

// Statuses a conversion block is left with.
constexpr uint32_t kCnvStatusBadDateMask = 102150;    // a date mask compiles to nothing
constexpr uint32_t kCnvStatusDateConversion = 102540; // a date conversion failed

struct cnv_date_area {
  char stored_mask[kDateMaskMax];   // compiled storage mask        (block 36)
  uint8_t stored_mask_len;          //                              (96)
  uint8_t stored_julian;            //                              (97)
  uint8_t stored_h24;               //                              (98)
  char display_mask[kDateMaskMax];  // compiled display mask        (99)
  uint8_t display_mask_len;         //                              (159)
  uint8_t display_julian;           //                              (160)
  uint8_t display_h24;              //                              (161)
  uint8_t hi;                       // highest element              (162)
  uint8_t lo;                       // lowest element               (163)
  uint8_t fixed_width;              // display of an entry screen   (164)
};
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, stored_mask_len) == 96);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, stored_h24) == 98);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, display_mask) == 99);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, display_mask_len) == 159);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, display_h24) == 161);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, hi) == 162);
static_assert(kCnvTypeAreaOffset + offsetof(cnv_date_area, fixed_width) == 164);
static_assert(sizeof(cnv_date_area) <= 132, "the type area of the block is 132 bytes");

// What set_cnv_dat needs of a field's source item.
struct date_field_source {
  uint8_t type = 0;                    // 3, 4, 6, 7, 9, 10 or 15
  uint8_t hi = 0;                      // the element's digits: highest element
  uint8_t lo = 0;                      // the element's decimals: lowest element
  const char* storage_mask = nullptr;  // 60 characters
  const char* display_mask = nullptr;  // 60 characters
  uint8_t display_mask_own = 0;        // the display mask is the element's own: no AM/PM
  uint8_t entry_screen = 0;            // becomes the fixed-width flag
};

// Compiles the field's storage mask for its type and its display mask as
// display text into the area (a blank mask is replaced by the text of
// message 760). The display is one row as wide as the display mask. A mask
// whose range differs from the element's is an internal error; a mask that
// compiles to nothing leaves status 102150 and false.
bool set_cnv_dat(cnv_date_area* area, const date_field_source& field, int32_t* rows, int32_t* columns,
                 uint32_t* status);

// The text of message 760 (the date mask used when a field has none), 60
// characters. The message layer installs its source; until then the
// system's date mask of the control block stands in. Null restores that.
using DateMaskMessage = void (*)(char mask[kDateMaskMax]);
DateMaskMessage set_date_mask_message(DateMaskMessage source);

// Descriptors of the two sides of a block's date conversion.
void dat_disp_desc(date_desc* desc, const cnv_date_area& area, char* display, uint16_t display_size);
void dat_stored_desc(date_desc* desc, const cnv_date_area& area, uint8_t type, uint16_t length, void* value);

// The stored value of a block: its data type, stored length and address
// (null when the block has none).
struct date_stored_value {
  uint8_t type = 0;
  uint16_t length = 0;
  void* data = nullptr;
};

// Stored value to display. Address mode 2 shows the null date, 3 unknown
// elements; a stored value that does not read also shows unknown elements.
// False with status 102540 when the display cannot be written.
bool dat_itoe(const cnv_date_area& area, uint8_t address_mode, const date_stored_value& stored, char* display,
              uint16_t display_size, uint32_t* status);
// Display text to stored value. False with status 102540 when the text does
// not read or the date cannot be stored.
bool dat_etoi(const cnv_date_area& area, const char* display, uint16_t display_size, const date_stored_value& stored,
              uint32_t* status);

}  // namespace vorn
