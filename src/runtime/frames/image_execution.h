// Image execution: exec_img runs one visit of one image of the current
// frame and answers a frame status (frame_records.h).
//
// A visit: "Select Image" chooses the image (or skips it), the image's
// window is attached (a second visit re-attaches the one it made), the
// items are prepared and written, then a loop of passes: the display pass
// (lookups, the display event points on the first pass, the items), the
// show with input, the verification of what the user entered, and the
// option the user chose (image_options.cpp). A pass that must show again
// (a failed check, a refused key, a service process, a hot-key child) goes
// round the loop; every other option ends the visit with a status, or
// leaves the level (END, CANCEL).
//
// The windows of an Input process's images (its own window slots and the
// scrolled frames' windows) and the print of its modification log are
// steps of its type (process_types.h). The built-in service processes are
// service_processes.h's; one that cannot be found answers with message
// 300660 and the screen comes back.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// The built-in service processes an image starts on a key or at its start.
enum class ServiceProcess : uint8_t {
  scan,            // SCAN: "SCAN"
  select_key,      // SELECT KEY: "SELECT ACCESS PATH"
  set_attributes,  // SET ATTRIBS: "SET ENTRY ATTRIBUTES"
  help_item,       // HELP ON ITEM: "HELP" for the current item
  help_option,     // HELP ON OPT: "HELP OPTION" for the image's children
  direct_first,    // DIRECT PROC1: the system's first direct process
  direct_second,   // DIRECT PROC2: the application's or process's second
  keaterm_start,   // "KEATERM (START OF IMAGE)"
};

// Runs the current frame's image once: the frame status.
uint32_t exec_img(ProcessControl& p);
// exec_img as the image run of a type whose frames all show on the screen
// (Menu, Input).
uint32_t exec_frame_image(ProcessControl& p, const uint8_t* cfrm);

// The frame processor's start, once at start-up: the service processes'
// work files and requests are made (fp_init_services).
void fp_init();

// The window description of an image: its place and size.
wm_attach_block image_window_description(const uint8_t* cimg);

}  // namespace vorn
