// Writing a loaded report image into a buffer level: below what the level
// holds in the image's columns, with the image's print options (hidden
// cells, floating items, blank rows, lines before and after, queued
// messages, a separator line, lines kept) and, with a window, in the
// window's next cell.
#pragma once

#include <cstdint>

#include "files/driver_interface/access_block.h"
#include "runtime/report/report_buffers.h"

namespace vorn {

// Writes image number (1: the current image) into level level of the
// current chain, with the queued messages of message_file (none: null)
// below it, into window (none: null). A missing image or level, a level
// above the chain's top, or an image with rows but no working area is an
// internal error and nothing is written. True otherwise, also when an empty
// window has no room for the image and nothing is written.
bool rm_write_img(rpt_blk* rpt, uint16_t number, arb* message_file, uint16_t level, rpt_wnd* window);

}  // namespace vorn
