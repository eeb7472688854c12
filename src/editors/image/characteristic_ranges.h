// Characteristic ranges: the range the designer marks (option 13) and its
// write into the CHR records of each row it covers, merged with what the
// row had so that each row keeps one record per run of equal attributes.
#pragma once

#include <optional>

#include "editors/image/image_design.h"

namespace vorn::image_editor {

// The characteristic buffer for a range from start to end (cut at the
// image's last row and column): the smaller corner, the rows and columns
// covered, and the flags of the start row's record that holds the start
// column (four blanks and no extra byte without one).
std::optional<MemChr> define_range(const ImageDesign& design, Cell start, Cell end);

// Mode 2: writes the buffer's flags over its rectangle. Refused (false,
// nothing changed) when the rectangle is not inside the image.
bool write_range(ImageDesign& design, const MemChr& range);

}  // namespace vorn::image_editor
