// The modes of an Input process and what its compiled process allows.
//
// The process area (system area 11) keeps two modes: the selected mode
// (byte 40), what the user chose, and the current mode (byte 42), what the
// process is doing now:
//
//   selected       current
//   1 add          1 add
//   2 delete       2 delete
//   3 inquire      3 inquire
//   4 change       5 row fill (a frame runs only to show one row)
//                  6 select (the user enters the key of a record)
//                  7 change
//
// Mappings: a selected mode gives the current mode 1, 2, 7 for 1, 2, 4 and
// 3 for any other; the mode keys' frame statuses 27, 28, 30 (ADD, DELETE,
// CHANGE MODE) give selected 1, 2, 4 and current 1, 2, 7, any other
// status inquire (3).
//
// The compiled process holds the Input process's design: the default mode
// (PROCESS byte 109, a digit), the add, delete and change switches, the
// security bits of the three rights and the print-file prefix.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"
#include "runtime/process/system_areas.h"

namespace vorn {

// The two modes of the process area are read and written by
// selected_mode, current_mode and their setters (system_areas.h).

// The current mode a selected mode works in.
uint8_t current_of_selected(uint8_t selected);
// The selected and current modes a frame status of a mode key stands for.
uint8_t selected_of_status(uint32_t status);
uint8_t current_of_status(uint32_t status);

// The Input design of the compiled process.
struct InputDesign {
  uint8_t default_mode = 0;   // 1-4; 0 none
  bool add_allowed = false, delete_allowed = false, change_allowed = false;
  int32_t add_bit = -1, delete_bit = -1, change_bit = -1;  // security bits; -1 none
  std::string_view print_prefix;  // 8 characters
};
InputDesign input_design(const ProcessControl& p);

// True when the user has the right of a selected mode (1 add, 2 delete,
// 4 change; inquire needs none): the mode's security bit (secr_bit).
bool has_mode_right(ProcessControl& p, uint8_t selected);

}  // namespace vorn
