// The column headings of a report: one STDHITM record per item heading of
// the process's detail frames (standard_heading_records.h), the column
// marks that decide which image row a column belongs to, and the auto
// total items its total items give the report owner.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Writes the column-heading records and auto-total records of the
// process's detail frames (the first frame of type 0 and the frames
// chained after it). Nested Output children are not visited for their
// headings yet.
void oitm_rec(ProcessControl& p);

// A subheading that asks for new column headings: the lines assembled so
// far printed first while the current headings are still unprinted, then
// STDHITM made afresh from the process's items (heading kind 2, the image
// row counter and column marks going on) and the owner's heading lines
// generated from it.
void op_clr_stdhitm(ProcessControl& p);

// The owner's column heading lines from its STDHITM records.
void gen_std_colh_for(ProcessControl& owner);

// The alignment of an item's heading from its conversion block, and the
// width its heading may take: (alignment, width).
struct HeadingPlace {
  uint8_t alignment = 1;
  uint16_t width = 0;
  bool valid = true;
};
HeadingPlace heading_place(const ProcessControl& p, const uint8_t* citm, uint16_t width);

}  // namespace vorn
