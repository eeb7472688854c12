// The session's current data application (pi_set_cur_appl): the database,
// application and version that the status items of Menu and Input screens
// show, taken from the running process or the nearest ancestor that is not
// a process of the system application "0LA":
//   none                     blanks
//   a process of "0AD"       no database; the application and version being
//                            worked on (database area)
//   a process of "0SA"/"0DB" no database; its own application and version
//   any other                its requested database; its own application
//                            and version
#pragma once

#include "runtime/process/process_control.h"

namespace vorn {

void pi_set_cur_appl(ProcessControl& p);

// The status items of the Menu and Input screens (mp_upd_stat, ip_upd_stat),
// filled by those process types; empty until they exist.
struct CurrentApplicationSeams {
  void (*menu_status)(ProcessControl& p) = nullptr;
  void (*input_status)(ProcessControl& p) = nullptr;
};
extern CurrentApplicationSeams current_application_seams;

}  // namespace vorn
