// The image instructions' view of a running process (interpreter/
// image_instruction_seams.h): the current image and its item table, the cursor of the
// screen area, the user's security bits, the items' characteristic records
// and their redisplay on the image's window, and the fields DEFINE shows.
#pragma once

namespace vorn {

void install_image_instruction_seams();

}  // namespace vorn
