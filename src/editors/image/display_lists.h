// The display lists the image window shows: the row texts of the image
// (ie_bld_litm) and the characteristic runs (ie_bld_lchr), built from the
// memory copy of the design.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/image/image_design.h"
#include "editors/image/item_size.h"

namespace vorn::image_editor {

// One run of cells of one row with the same attribute word.
struct AttributeRun {
  int32_t row = 0, col = 0, length = 0;
  uint32_t attributes = 0;
  bool operator==(const AttributeRun&) const = default;
};

// The characteristic display: the map of rows x columns attribute words
// written as runs of equal words.
struct CharacteristicList {
  bool fits = true;  // false when an item or characteristic lies outside the image
  std::vector<AttributeRun> runs;
};

// The text of each row cut at the image's width.
std::vector<std::string> ie_bld_litm(const ImageDesign& design);

// Builds the attribute map; an item whose display size is not known yet
// gets it derived first (through lookup).
CharacteristicList ie_bld_lchr(ImageDesign& design, bool editable, const ElementDisplayLookup& lookup);

// The attribute word of a characteristic record's four flags ('1': on).
uint32_t chr_record_bits(const MemChr& chr);

}  // namespace vorn::image_editor
