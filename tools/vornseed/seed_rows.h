// The text of an image in seed sources, written as the lines it shows.
//
//   file = ROW                <- header: the application and version
//   appl = MNU
//   ver = 01
//
//   proc_type = 1             <- one block per image: its key (the image
//   proc_name = MAIN             key's fields by their own names), then
//   frame_no = 1                 its lines from the top
//   image_no = 1
//   line = "           MAIN MENU"
//   line = ""
//   line = "  1  Second menu"
//
// The lines are rows 1, 2, ... of the image, or from `row` on when the block
// gives it. A blank line makes no record (the image shows a blank row where
// no record is), so the rows after it keep their numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "vornseed/seed_image.h"
#include "vornseed/seed_source.h"

namespace vorn::seed {

// Builds the ROW records of one block into images. On failure appends the
// errors and answers false.
bool build_rows(const ImageRequest& req, const SeedBlock& block, std::vector<std::vector<uint8_t>>& images,
                std::vector<SeedError>& errors);

}  // namespace vorn::seed
