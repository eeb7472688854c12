// One image of an output frame, filled for the record and written into the
// report (op_exec_img, the frame processor's image run of Output and
// Inquiry processes), and OP_UPD_CHR, by which ILF code changes a
// characteristic of the current output image.
#pragma once

#include <cstdint>
#include <span>

#include "interpreter/internal_functions.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The frame status: 22 image done, 21 run the image again (run mode 3).
uint32_t op_exec_img(ProcessControl& p);

// CALL "OP_UPD_CHR": the characteristic value and the rectangle (row,
// column, rows, columns), u32 each; the value is its own mask. The result
// of the update (1 done, 0 not).
uint32_t OP_UPD_CHR(pcb* caller, std::span<const CallArg> args);

}  // namespace vorn
