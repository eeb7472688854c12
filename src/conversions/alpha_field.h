// What the alpha and logic converters read and write of a conversion block,
// and their place in the block's conversions.
//
// The converters work on a view of a block (alpha_field, logic_field): the
// type area, the address of the stored value, the display and its shape.
// cv_init installs adapters in the block's converter slots
// (alpha_logic_converters of conversion_block.h) that build the view from a
// block, call the converter and copy its status back; cv_to_ext and
// cv_to_int reach the converters through them. The type areas themselves,
// their justification bits and their stored offsets are the block's
// (conversion_block.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/conversion_block.h"

namespace vorn {

// Statuses the alpha and logic conversions leave (message numbers).
constexpr uint32_t kCnvStatusTokenMissing = 300100;  // the text is not a token of the field's domain
constexpr uint32_t kCnvStatusBadLogic = 200080;      // not a yes or no character (nor an allowed blank)

// Which character of the logic area's yes_no answers what.
constexpr int kLogicYes = 0;
constexpr int kLogicYesShown = 1;  // the yes the display shows
constexpr int kLogicNo = 2;
constexpr int kLogicNoShown = 3;

// What an alpha conversion reads and writes of a conversion block.
struct alpha_field {
  cnv_alpha_area* area = nullptr;
  uint8_t* data = nullptr;       // the stored value; null: no address
  uint16_t stored_len = 0;
  uint8_t address_mode = 0;      // kCnvAddressNoValue: blank, kCnvAddressUnknown: "?"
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
  uint8_t address_mode = 0;             // kCnvAddressNoValue: blank
  char* display = nullptr;
  uint16_t display_size = 1;
  uint8_t blank_allowed = 1;
  uint32_t status = kCnvOk;
};

// The views of a block whose stored value is at data (null: none). The
// view's status starts as the block's.
alpha_field alpha_view(cnv& block, uint8_t* data);
logic_field logic_view(cnv& block, uint8_t* data);

// Fills the block's converter slots with the alpha and logic converters
// (cv_init does this).
void install_alpha_logic_converters();

}  // namespace vorn
